#pragma once
// While one lives, file modes bind the calling thread as they bind any user: a test
// run as root (as CI runs) could otherwise read a file whose mode forbids it, and
// never see how the client meets a file it cannot open.

namespace testsupport {

class FileModesBind final {
public:
    FileModesBind();
    ~FileModesBind();
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    unsigned m_effective = 0;
    bool m_changed = false;
};

}  // namespace testsupport
