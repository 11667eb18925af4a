#pragma once
// The banner server of tools/banner-server, started for a test on a free
// port of 127.0.0.1 and stopped when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace menu_test {

class BannerServer {
public:
    // `arguments`: the server's own options, e.g. {"--mode", "huge"}.
    explicit BannerServer(const std::vector<std::string>& arguments = {});
    ~BannerServer();
    BannerServer(const BannerServer&) = delete;
    BannerServer& operator=(const BannerServer&) = delete;

    // Its base address ("http://127.0.0.1:PORT"); empty when it did not start.
    const std::string& url() const { return _url; }
    // The paths it was asked for, in order.
    std::vector<std::string> requests() const;

private:
    pid_t _pid = -1;
    std::string _url;
    std::string _log;
};

} // namespace menu_test
