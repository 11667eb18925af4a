/*
 * Sets up the toolkit and builds one scene out of it. Launching loads the sprite frames first,
 * because the buttons look up their art by frame name, then starts the sound and hands the scene
 * to the application. The scene's init() fills the node tree with one builder per column plus the
 * popup. The buttons, the slider and the list report through the shared status line, and pointers
 * kept as members let one widget's action drive another. Once running, input callbacks do the
 * work, along with a per-frame check of the list rows.
 */
#include "shell/demo/UiDemo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/FileUtilsCrypt.h"
#include "core/Util.h"
#include "engine/app/Application.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/sprite/ClippingRectangleNode.h"
#include "engine/sprite/LayerColor.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrame.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/FontFace.h"
#include "kel/Button.h"
#include "kel/Globals.h"
#include "kel/Screen.h"
#include "kel/StringUtils.h"
#include "kel/TweenNode.h"
#include "sound/SoundEngine.h"
#include "ui/FastLabel.h"
#include "ui/LabelDigitAnimator.h"
#include "ui/Popup.h"
#include "ui/ScrollLayer.h"
#include "ui/Slider.h"

namespace shell {

namespace {

constexpr int POPUP_ID = 1;
// Each reason for locking a button has its own id, so that lifting one lock does not lift a lock
// held for another reason.
constexpr int COUNT_LOCK_ID = 100;      // the "Lock" button's lock on the count button
constexpr int HIDDEN_ROW_LOCK_ID = 200; // rows scrolled out of the list's window

std::string demoFont() {
    if (eng::FileUtils::getInstance()->isFileExist("fonts/font.ttf")) return "fonts/font.ttf";
    return eng::FontFace::findSystemFontFile("sans-serif");
}

// A white rounded rectangle, registered as a stand-in for a missing frame.
void addStandInFrame(const std::string& name, int w, int h, float corner) {
    // A frame already in the cache wins, so the real art is kept as long as the sheets are loaded
    // before this is called.
    if (eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // dx and dy tell how far the pixel's centre lies beyond the straight part of the edge,
            // and are 0 along it. For a 500 by 400 shape with corner 60, pixel (0, 0) gives 249.5
            // - 190 = 59.5 and 199.5 - 140 = 59.5. Its distance from the corner's centre is then
            // about 84, well outside the arc of 60.
            const float dx = std::max(0.0f, std::abs(x + 0.5f - w * 0.5f) - (w * 0.5f - corner));
            const float dy = std::max(0.0f, std::abs(y + 0.5f - h * 0.5f) - (h * 0.5f - corner));
            // Alpha falls from 1 to 0 over the one pixel around the arc, which smooths the edge.
            // With corner 60, a distance of 59.5 is still opaque and 60.5 is fully clear.
            const float alpha = std::clamp(corner + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
            // The colour stays white even where alpha is 0; the shape lies in the alpha channel
            // alone.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(alpha * 255);
        }
    }
    // The reference that comes with new is given back by release() at the end, whether or not the
    // texture could be initialised.
    auto* texture = new eng::Texture2D();
    if (texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, w, h)) {
        eng::SpriteFrameCache::getInstance()->addSpriteFrame(
            eng::SpriteFrame::createWithTexture(texture, eng::Rect(0, 0, static_cast<float>(w), static_cast<float>(h))),
            name);
    }
    texture->release();
}

void loadFrames() {
    const std::string set = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
    auto* files = eng::FileUtils::getInstance();
    // Sheets are numbered from 0 without gaps, as the first missing number ends the loop: with 0,
    // 1 and 3 present, sheet 3 is not loaded.
    for (int i = 0;; ++i) {
        const std::string sheet = "graphics/" + set + "/spritesheet_ui_" + std::to_string(i) + ".plist";
        if (!files->isFileExist(sheet)) break;
        eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }
    // A corner of half the height gives fully round ends: the slider bar (36 high, corner 18)
    // becomes a pill, and the two square frames with such corners become circles.
    addStandInFrame("popup", 500, 400, 60);
    addStandInFrame("button_close", 96, 96, 48);
    addStandInFrame("button", 300, 110, 50);
    addStandInFrame("slider", 400, 36, 18);
    addStandInFrame("button_slider", 80, 80, 40);
}

// A label shown `height` units tall whatever its raster resolution.
FastLabel* makeLabel(const std::string& text, const std::string& font, float height,
                     FastLabel::FontResolution resolution = FastLabel::MEDIUM,
                     FastLabel::OutlineSize outline = FastLabel::THIN) {
    FastLabel* label = FastLabel::create(text, font, resolution, outline);
    // The raster size cancels out here: a font size of 50 shown 25 units tall gets scale 0.5. The
    // scale therefore carries the label's size, and later changes must multiply it, as _fitWidth
    // does, not replace it.
    label->setScale(height / label->getFontSize());
    label->setOutlineColor(eng::Color4B(70, 40, 110, 255));
    return label;
}

// Holds plain pointers to its widgets, which stay valid because the widgets are descendants of
// this scene. The key listener is no node, so it is retained and released by hand.
class UiDemoScene : public eng::Scene {
public:
    static UiDemoScene* create() { return eng::createAutoreleased<UiDemoScene>(); }

    bool init() override {
        if (!eng::Scene::init()) return false;
        setName("demo");
        // The font and the three measures must be set before the builders run, since they take
        // their sizes and positions from them.
        _font = demoFont();
        _w = static_cast<float>(SCREEN_WIDTH);
        _h = static_cast<float>(SCREEN_HEIGHT);
        _u = static_cast<float>(UI_UNIT);
        _buildBackground();
        _buildLabels();
        _buildButtons();
        _buildSlider();
        _buildList();
        _buildPopup();
        // Made last although the builders' actions write to it through _say(): they run on input,
        // when init() is long done. Its z-order of 5 puts it above the columns (2) and below the
        // popup (10).
        _status = makeLabel("Click, drag and scroll", _font, 0.7f * _u, FastLabel::LOW, FastLabel::THIN);
        _status->setPosition(_w * 0.5f, 0.6f * _u);
        addChild(_status, 5);

        auto* keys = eng::EventListenerKeyboard::create();
        // Back acts in two steps: it first closes a showing popup, and only a further release ends
        // the application.
        keys->onKeyReleased = [this](eng::KeyCode key, eng::Event*) {
            if (key != eng::KeyCode::BACK) return;
            if (_popup->isShowing()) _popup->hide(0.25f);
            else eng::Application::getInstance().end();
        };
        eng::Application::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(keys, 1);
        // A fixed-priority listener is not tied to any node, and its lambda holds this. The
        // pointer is kept so that the destructor can remove it before the scene is gone.
        _keys = keys;
        _keys->retain();
        scheduleUpdate();
        return true;
    }

    // Rows scrolled out of the list's window must not take touches.
    void update(float) override {
        // Rows are placed by the middle of their slot, so the window is widened by half a row at
        // both ends. With a window from 900 down to 300 and rows of 100, the limits are 950 and
        // 250: a row at 940 still reaches into the window and stays unlocked, one at 960 is
        // locked.
        const float top = _listTop + 0.5f * _rowHeight, bottom = _listTop - _listHeight - 0.5f * _rowHeight;
        for (kel::Button* row : _rows) {
            // The world y is compared with limits given in scene coordinates, which holds as long
            // as the scene itself is neither moved nor scaled.
            const float y = row->convertToWorldSpace({0, 0}).y;
            if (y > top || y < bottom) row->lock(HIDDEN_ROW_LOCK_ID);
            else row->unlock(HIDDEN_ROW_LOCK_ID);
        }
    }

protected:
    ~UiDemoScene() override {
        // _keys is still null if init() stopped early.
        if (_keys) {
            eng::Application::getInstance().getEventDispatcher().removeEventListener(_keys);
            _keys->release();
        }
    }

private:
    void _say(const std::string& text) { _status->setText(text); }

    // Shrinks a label that would be wider than `width`.
    static void _fitWidth(FastLabel* label, float width) {
        // Works on the width as shown, scale included. A label 300 wide with a limit of 240 has
        // its scale multiplied by 0.8; one that already fits is left alone. Call it after the text
        // and the base scale are set.
        const float shown = label->getContentSize().width * label->getScaleX();
        if (shown > width) label->setScale(label->getScaleX() * width / shown);
    }

    // A "button" frame with a centred text, `width` units wide.
    kel::Button* _textButton(const std::string& text, float width, const std::function<void()>& action,
                             int priority = 1) {
        kel::TweenNode* content = kel::TweenNode::create();
        // Lets an opacity set on the content reach both the sprite and the label.
        content->setCascadeOpacityEnabled(true);
        eng::Sprite* back = eng::Sprite::createWithSpriteFrameName("button");
        back->setScale(width / back->getContentSize().width);
        content->addChild(back);
        // The content takes the sprite's shown size, and the text is measured from that. A 300 by
        // 110 frame at width 240 gets scale 0.8 and becomes 240 by 88, so the text is 26.4 units
        // tall and at most 204 wide.
        content->setContentSize(back->getContentSize() * back->getScale());
        FastLabel* label = makeLabel(text, _font, 0.3f * content->getContentSize().height);
        _fitWidth(label, 0.85f * content->getContentSize().width);
        label->setAlignment(FastLabel::CENTER);
        content->addChild(label);
        Util::bindWobbleAnimation(content, 2, 0.975f);
        kel::Button::PressBehaviour behaviour;
        behaviour.type = kel::Button::PressBehaviour::SCALE;
        behaviour.duration = 0.1f;
        behaviour.scale = 0.95f;
        return kel::Button::create(action, content, behaviour, priority);
    }

    void _buildBackground() {
        const std::string set = kel::defaultGraphicsSet(SCREEN_WIDTH, SCREEN_HEIGHT);
        const std::string picture = "graphics/" + set + "/menu_bg.jpg";
        if (eng::FileUtils::getInstance()->isFileExist(picture)) {
            eng::Sprite* bg = eng::Sprite::create(picture);
            const eng::Size s = bg->getContentSize();
            // The larger ratio makes the picture cover the whole screen, with the excess hanging
            // over the edges; the smaller one would leave bars.
            bg->setScale(std::max(_w / s.width, _h / s.height));
            bg->setPosition(_w * 0.5f, _h * 0.5f);
            addChild(bg);
        } else {
            addChild(eng::LayerGradient::create(eng::Color4B(96, 170, 240, 255), eng::Color4B(226, 242, 255, 255)));
        }
        // Panels behind the three columns, for contrast.
        for (float x : {0.2f, 0.5f, 0.8f}) {
            // A panel is placed by its lower left corner, hence half its width is taken off the
            // column's centre: the column at 0.2 spans 0.06 to 0.34 of the width. The panel ends
            // 2.8 units below the top, and the title sits in the middle of that strip.
            eng::LayerColor* panel = eng::LayerColor::create(eng::Color4B(30, 20, 60, 110), 0.28f * _w, _h - 4.2f * _u);
            panel->setPosition(x * _w - 0.14f * _w, 1.4f * _u);
            addChild(panel);
        }
        FastLabel* title = makeLabel("Velmora UI toolkit", _font, 1.3f * _u, FastLabel::HIGH, FastLabel::THICK);
        title->setPosition(_w * 0.5f, _h - 1.4f * _u);
        title->setTextColor(eng::Color4B(255, 236, 150, 255));
        addChild(title);
    }

    void _buildLabels() {
        const float x = 0.2f * _w;
        float y = _h - 3.8f * _u;
        struct Sample {
            const char* text;
            FastLabel::FontResolution resolution;
            FastLabel::OutlineSize outline;
            eng::Color4B color;
        };
        const Sample samples[] = {
            {"LOW, thin outline", FastLabel::LOW, FastLabel::THIN, {255, 255, 255, 255}},
            {"MEDIUM, thick outline", FastLabel::MEDIUM, FastLabel::THICK, {190, 255, 170, 255}},
            {"HIGH, no outline", FastLabel::HIGH, FastLabel::NONE, {255, 210, 120, 255}},
        };
        // All three are shown equally tall, so they differ in sharpness and outline, not in size.
        // They sit 3.8, 5.3 and 6.8 units below the top, and the loop leaves y at 8.3 for the
        // block that follows.
        for (const Sample& s : samples) {
            FastLabel* label = makeLabel(s.text, _font, 0.7f * _u, s.resolution, s.outline);
            _fitWidth(label, 0.26f * _w);
            label->setTextColor(s.color);
            label->setPosition(x, y);
            addChild(label, 2);
            y -= 1.5f * _u;
        }
        FastLabel* aligned = makeLabel("Right aligned\nacross lines,\nline distance 1.2", _font, 0.6f * _u,
                                       FastLabel::MEDIUM, FastLabel::THIN);
        aligned->setAlignment(FastLabel::RIGHT);
        aligned->setLineDistance(1.2f);
        aligned->setPosition(x, y - 0.8f * _u);
        addChild(aligned, 2);

        FastLabel* caption = makeLabel("Berries", _font, 0.6f * _u, FastLabel::LOW, FastLabel::THIN);
        caption->setPosition(x, 5.0f * _u);
        addChild(caption, 2);
        _counter = makeLabel("0", _font, 1.6f * _u, FastLabel::HIGH, FastLabel::THICK);
        _counter->setAlignment(FastLabel::CENTER);
        _counter->setTextColor(eng::Color4B(255, 120, 140, 255));
        _counter->setOutlineColor(eng::Color4B(255, 255, 255, 255));
        _counter->setPosition(x, 3.2f * _u);
        addChild(_counter, 2);
        _animator = LabelDigitAnimator::create(_counter, 4);
        // As a child of the scene, the animator stays alive along with the counter it writes to.
        addChild(_animator);
    }

    void _buildButtons() {
        const float x = 0.5f * _w, width = 0.2f * _w;
        float y = _h - 4.2f * _u;
        // _popup is still null at this point; the lambda reads it through this when pressed, after
        // _buildPopup() has set it.
        kel::Button* popup = _textButton("Show popup", width, [this] {
            _popup->show(0.25f);
            _say("Popup: every other button is locked");
        });
        popup->setAutomationName("demo.show_popup");
        popup->setPosition(x, y);
        addChild(popup, 2);
        y -= 2.6f * _u;

        _countButton = _textButton("Count berries", width, [this] {
            // The total is raised first, then the count runs from the old total to the new one:
            // the second press counts from 250 to 500. A press during a running count starts from
            // that count's target, not from the number on show.
            _berries += 250;
            _animator->run(_berries - 250, _berries, "", 0.8f);
            _say("Counting to " + kel::intToString(_berries));
        });
        _countButton->setAutomationName("demo.count");
        _countButton->setPosition(x, y);
        addChild(_countButton, 2);
        y -= 2.6f * _u;

        _lockButton = _textButton("Lock count", width, [this] {
            // The button's own lock ids decide the direction, so no separate flag has to be kept
            // in step. The dimming is set by hand together with the lock.
            if (_countButton->getLockIds().empty()) {
                _countButton->lock(COUNT_LOCK_ID);
                _countButton->setOpacity(110);
                _say("Count button locked (id " + kel::intToString(COUNT_LOCK_ID) + ")");
            } else {
                _countButton->unlock(COUNT_LOCK_ID);
                _countButton->setOpacity(255);
                _say("Count button unlocked");
            }
        });
        _lockButton->setAutomationName("demo.lock");
        _lockButton->setPosition(x, y);
        addChild(_lockButton, 2);
    }

    void _buildSlider() {
        const float x = 0.5f * _w;
        Slider* slider = Slider::create(30, 90, 20);
        slider->setScale(0.22f * _w / slider->getContentSize().width);
        slider->setPosition(x, 3.0f * _u);
        addChild(slider, 2);
        // The starting text is written out here because the callback is attached later and reports
        // changes. It captures the label as a plain pointer, which holds because the label and the
        // slider are both children of this scene.
        FastLabel* value = makeLabel("Quality: 30", _font, 0.65f * _u, FastLabel::MEDIUM, FastLabel::THIN);
        value->setPosition(x, 4.4f * _u);
        addChild(value, 2);
        slider->setOnChangeValueCallback([this, value](int v) {
            value->setText("Quality: " + kel::intToString(v));
            _say("Slider: " + kel::intToString(v));
        });
    }

    void _buildList() {
        const float x = 0.8f * _w, width = 0.22f * _w;
        // This button is made just to measure its height and never joins the scene. The extra 12%
        // is the gap between rows: a height of 100 gives slots of 112.
        _rowHeight = _textButton("", width, nullptr)->getContentSize().height * 1.12f;
        _listTop = _h - 3.0f * _u;
        // The window's lower edge thus lies 2.4 units above the bottom of the screen, inside the
        // column's panel.
        _listHeight = _h - 5.4f * _u;
        auto* clip = eng::ClippingRectangleNode::create(
            eng::Rect(x - 0.14f * _w, _listTop - _listHeight, 0.28f * _w, _listHeight));
        addChild(clip, 2);

        const int rows = 16;
        ScrollLayer* list = ScrollLayer::create(1);
        list->setContentSize(eng::Size(0.28f * _w, static_cast<float>(rows) * _rowHeight));
        list->setInitialPosition(x, _listTop);
        // The list can move by the part that does not fit: 16 rows of 100 in a window of 600
        // scroll by 1000, which brings the last row's slot to the lower edge. The rows together
        // must be taller than the window.
        list->setScrollableHeight(static_cast<float>(rows) * _rowHeight - _listHeight);
        clip->addChild(list);
        for (int i = 0; i < rows; ++i) {
            const std::string name = "Row " + kel::intToString(i + 1);
            // The name is captured by value, as the loop's string is gone by the time the row is
            // tapped.
            kel::Button* row = _textButton(
                name, width, [this, name] { _say(name + " tapped"); }, 2);
            row->setAutomationName("demo.row." + kel::intToString(i + 1));
            // The layer's origin is the top of the list and rows hang below it: with slots of 100,
            // row 0 sits at -50 and row 15 at -1550.
            row->setPosition(0, -(static_cast<float>(i) + 0.5f) * _rowHeight);
            list->addChild(row);
            _rows.push_back(row);
        }
        // A drag cancels the row that the finger went down on.
        list->setOnStartScrollCallback([this] {
            for (kel::Button* row : _rows) row->forceRelease();
        });
    }

    void _buildPopup() {
        // The close action reads _popup when it is pressed, so it may be written before the
        // assignment is done.
        _popup = Popup::createDefaultPopup(
            POPUP_ID,
            [this] {
                _popup->hide(0.25f);
                _say("Popup closed");
            },
            1.2f);
        // The default popup's one button so far is its close button.
        for (eng::Node* child : _popup->getChildren()) {
            // This has to run before the OK button is added below, or that button would match too.
            if (auto* close = dynamic_cast<kel::Button*>(child)) close->setAutomationName("demo.popup.close");
        }
        // Text and button are laid out as shares of the popup's size, so they fit whatever art the
        // frame has. At a height of 400 the text is 24 tall and 32 above the origin, and OK sits
        // 112 below it.
        const eng::Size size = _popup->getContentSize();
        FastLabel* text = makeLabel("A default popup.\nThe buttons behind it\nare locked while it shows.", _font,
                                    0.06f * size.height, FastLabel::MEDIUM, FastLabel::NONE);
        text->setTextColor(eng::Color4B(110, 70, 40, 255));
        text->setAlignment(FastLabel::CENTER);
        text->setLineDistance(1.15f);
        text->setPosition(0, 0.08f * size.height);
        _popup->addChild(text);
        kel::Button* ok = _textButton("OK", 0.32f * size.width, [this] {
            _popup->hide(0.25f);
            _say("Popup closed with OK");
        });
        ok->setAutomationName("demo.popup.ok");
        ok->setPosition(0, -0.28f * size.height);
        _popup->addChild(ok);
        addChild(_popup, 10);
    }

    std::string _font;
    float _w = 0, _h = 0, _u = 0;
    // Set by _buildList() and read in every update(). The row height is the full slot with its
    // gap, and the top is the upper edge of the clipped window.
    float _rowHeight = 0, _listTop = 0, _listHeight = 0;
    // The total the counter is heading for, which is ahead of the number shown while a count runs.
    int _berries = 0;
    FastLabel* _status = nullptr;
    FastLabel* _counter = nullptr;
    LabelDigitAnimator* _animator = nullptr;
    kel::Button* _countButton = nullptr;
    kel::Button* _lockButton = nullptr;
    Popup* _popup = nullptr;
    std::vector<kel::Button*> _rows;
    eng::EventListenerKeyboard* _keys = nullptr;
};

} // namespace

UiDemo::~UiDemo() {
    // The engine is stopped only if launching got as far as starting it; a view that could not be
    // created leaves the flag false.
    if (_soundStarted) SoundEngine::deinit();
    FastLabel::clearCache();
}

bool UiDemo::applicationDidFinishLaunching() {
    eng::Application& app = eng::Application::getInstance();
    if (!app.getView() && !app.createView("Velmora")) return false;
    // The shipped sound list and texts are enciphered: read them as the game does.
    FileUtilsCrypt::setInstanceAsSharedInstance();
    // This comes before the frames and the scene because both work from the screen's width and
    // height.
    kel::resetScreenAttributes();
    loadFrames();
    SoundEngine::init();
    _soundStarted = true;
    UiDemoScene* scene = UiDemoScene::create();
    // A failure here needs no sound clean-up of its own: the flag is already set, so the
    // destructor does it.
    if (!scene) return false;
    app.runWithScene(scene);
    return true;
}

// Stops both the frames and the sounds; applicationWillEnterForeground() undoes the two in the
// same order, so anything added to one belongs in the other.
void UiDemo::applicationDidEnterBackground() {
    eng::Application::getInstance().stopAnimation();
    SoundEngine::pauseAll();
}

void UiDemo::applicationWillEnterForeground() {
    eng::Application::getInstance().startAnimation();
    SoundEngine::resumeAll();
}

} // namespace shell
