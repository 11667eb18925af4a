// The cache's typed entries: what put<T> stored comes back only as T, and
// the table deletes or releases it like an untyped entry.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Cache.h"
#include "engine/base/Ref.h"

namespace {

// Records its own end in the list it is given.
struct Noted {
    // Inside the initialisers the name in brackets is the parameter, the one before it the member.
    // The list is held by reference, so it must outlive every Noted.
    Noted(std::vector<std::string>& ends, std::string name) : ends(ends), name(std::move(name)) {}
    ~Noted() { ends.push_back(name); }
    std::vector<std::string>& ends;
    std::string name;
};

// A second type to ask for or to replace with. It leaves no note at its end, so it never adds to
// the list the tests compare.
struct Other {
    int value = 0;
};

// The destructor is protected, so outside code cannot delete a probe directly; it ends through its
// reference count. The flag is held by reference and must outlive the probe.
class RefProbe : public eng::Ref {
public:
    explicit RefProbe(bool& gone) : _gone(gone) {}

protected:
    ~RefProbe() override { _gone = true; }

private:
    bool& _gone;
};

class CacheTyped : public ::testing::Test {
protected:
    // Entries still in the table at the end are deleted by the tear-down,
    // while this list of ends is still alive.
    void TearDown() override { Cache::clear(); }
    std::vector<std::string> ends;
};

TEST_F(CacheTyped, AnEntryComesBackOnlyAsTheTypeItWasStoredWith) {
    auto owned = std::make_unique<Noted>(ends, "a");
    // Taken before the move below, which leaves `owned` null; the address is what later reads are
    // compared with.
    Noted* a = owned.get();
    Cache::put("q3_a", std::move(owned));
    EXPECT_EQ(Cache::get<Noted>("q3_a"), a);
    EXPECT_EQ(Cache::get<Other>("q3_a"), nullptr) << "another type reads as absent";
    EXPECT_EQ(Cache::read("q3_a"), a) << "the untyped read sees every entry";
    EXPECT_EQ(Cache::get<Noted>("missing"), nullptr);

    int plain = 4;
    // The entry points at a local variable, which is already out of scope when the tear-down
    // clears the table.
    Cache::write("q3_plain", &plain, nullptr);
    EXPECT_EQ(Cache::get<int>("q3_plain"), nullptr) << "an untyped entry has no type to match";
    EXPECT_EQ(Cache::read("q3_plain"), &plain);
    EXPECT_TRUE(ends.empty());
}

TEST_F(CacheTyped, AnOwnedEntryIsDeletedWhenReplacedErasedOrCleared) {
    Cache::put("q3_a", std::make_unique<Noted>(ends, "first"));
    // The new object is complete before `put` runs, and only the old one may end here: "second" in
    // the list would mean that the entry just stored was deleted.
    Cache::put("q3_a", std::make_unique<Noted>(ends, "second"));
    EXPECT_EQ(ends, std::vector<std::string>{"first"}) << "the replaced entry";
    ASSERT_NE(Cache::get<Noted>("q3_a"), nullptr);
    EXPECT_EQ(Cache::get<Noted>("q3_a")->name, "second");

    Cache::put("q3_a", std::make_unique<Other>());
    EXPECT_EQ(ends, (std::vector<std::string>{"first", "second"})) << "replaced by another type";
    EXPECT_EQ(Cache::get<Noted>("q3_a"), nullptr);
    EXPECT_NE(Cache::get<Other>("q3_a"), nullptr);

    Cache::put("q3_b", std::make_unique<Noted>(ends, "erased"));
    Cache::erase("q3_b");
    Cache::put("q3_c", std::make_unique<Noted>(ends, "cleared"));
    // Two entries are left at this point, the Other under "q3_a" and the Noted under "q3_c". Only
    // the latter leaves a note, so the list grows by one name, after "erased".
    Cache::clear();
    EXPECT_EQ(ends, (std::vector<std::string>{"first", "second", "erased", "cleared"}));
    EXPECT_EQ(Cache::get<Other>("q3_a"), nullptr);
}

TEST_F(CacheTyped, AnEngineObjectKeepsOneReferenceUntilItsEntryGoes) {
    bool gone = false;
    auto* probe = new RefProbe(gone);
    // The count starts at 1 for the creator and the reference handed to the cache makes it 2. The
    // temporary RefPtr is gone by the time the count is checked, so it does not show.
    Cache::put("q3_ref", eng::RefPtr<RefProbe>(probe));
    EXPECT_EQ(probe->getReferenceCount(), 2u) << "the creator's and the cache's";
    EXPECT_EQ(Cache::get<RefProbe>("q3_ref"), probe);
    // Brings the count from 2 to 1, and the erase below from 1 to 0. That the probe ends there
    // also shows that the `get` above added no reference of its own.
    probe->release();
    EXPECT_FALSE(gone) << "the cache still holds it";
    Cache::erase("q3_ref");
    EXPECT_TRUE(gone);
}

} // namespace
