#pragma once
// Camera access for video as the platform reports it. No permission dialog exists
// here: the state is what the device settings say, which tests set. Main thread.

namespace platform::camera {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class CameraAuthorization final {
public:
    CameraAuthorization() = delete;
    // Authorized unless set otherwise.
    [[nodiscard]] static AuthorizationStatus status();
    static void setStatus(AuthorizationStatus status);
    // Granted or not yet asked: the camera may be set up.
    [[nodiscard]] static bool mayUseCamera();
};

}  // namespace platform::camera
