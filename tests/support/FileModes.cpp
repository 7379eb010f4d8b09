#include "tests/support/FileModes.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The powers that pass over file modes.
constexpr unsigned kOverModes = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

FileModesBind::FileModesBind()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false) || !(data[0].effective & kOverModes))
        return;
    m_effective = data[0].effective;
    data[0].effective &= ~kOverModes;
    m_changed = capabilities(data, true);
}

FileModesBind::~FileModesBind()
{
    __user_cap_data_struct data[2]{};
    if (!m_changed || !capabilities(data, false))
        return;
    data[0].effective = m_effective;
    capabilities(data, true);
}

}  // namespace testsupport
