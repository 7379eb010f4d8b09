# Compiled-in configuration of the service and of the outside services.
# Every value can be set at configure time; the service roots and the trusted CA
# can also be overridden at run time through the environment (see service/KPConfig).

set(KP_STORE_ROOT "https://store.varn-video.example/api/" CACHE STRING "store and account API root (HTTPS, ends in /)")
set(KP_CATALOGUE_ROOT "http://catalogue.varn-video.example/v3/" CACHE STRING "catalogue API root (HTTP, ends in /v3/)")
set(KP_PUSH_ROOT "https://push.varn-video.example/v1/" CACHE STRING "push registration API root (HTTPS, ends in /v1/)")
# A build folder configured before the push root moved to https keeps the old default
# in its cache: the registration carries the passport, so it moves along.
if(KP_PUSH_ROOT STREQUAL "http://push.varn-video.example/v1/")
  set(KP_PUSH_ROOT "https://push.varn-video.example/v1/" CACHE STRING "push registration API root (HTTPS, ends in /v1/)" FORCE)
endif()
set(KP_WEB_HOST "www.varn-video.example" CACHE STRING "host of the service's web pages")
set(KP_IMAGE_HOST_DOMAIN "img.varn-video.example" CACHE STRING "domain of the service's picture host")

set(KP_APP_SHORT_VERSION "3.1.0" CACHE STRING "application short version")
set(KP_APP_BUILD_NUMBER "310" CACHE STRING "application build number")
set(KP_APP_BUNDLE_ID "com.varn.video" CACHE STRING "application bundle identifier")

# The service's RSA public key (DER subject public key info, Base64). The bundled
# service stand-in holds the private half of this default.
file(READ ${CMAKE_SOURCE_DIR}/tools/service-standin/data/keys/service_rsa_public.b64 _kp_default_rsa)
string(STRIP "${_kp_default_rsa}" _kp_default_rsa)
set(KP_RSA_PUBLIC_KEY "${_kp_default_rsa}" CACHE STRING "service RSA public key, Base64 DER")
set(KP_AES_SALT_HEX "7f3c9ae1b5d2468fe0a7c3b91d5e2f64" CACHE STRING "data cipher salt, hex")
set(KP_AES_IV_HEX "c58e2b7d94f1a036e7d2b4c9815fa03e" CACHE STRING "data cipher initialisation vector, hex")

# The application's page on the store's web site: KP_APP_STORE_WEB + "/app/id" + KP_APP_STORE_ID.
set(KP_APP_STORE_WEB "https://apps.varn-video.example" CACHE STRING "web address of the application store's pages")
set(KP_APP_STORE_ID "100000001" CACHE STRING "the application's id in the application store")

# Outside sign-on services: the application's ids, keys and secrets, their web API
# roots and the service's home page (an OAuth redirect address). The roots can be
# overridden at run time through the environment (see service/KPConfig).
set(KP_WECHAT_APP_ID "wx5c1e8a9d3b7f2064" CACHE STRING "WeChat application id")
set(KP_WECHAT_APP_SECRET "3f9a1c7e5b2d84f60a1e9c3b7d5f2a81" CACHE STRING "WeChat application secret")
set(KP_WECHAT_API_ROOT "https://api.wechat.example/sns" CACHE STRING "WeChat web API base (HTTPS, no trailing /)")
set(KP_QQ_APP_ID "1101824537" CACHE STRING "QQ application id")
set(KP_QQ_APP_KEY "rT4kW9bQx2LmZa7P" CACHE STRING "QQ application key")
set(KP_QQ_OAUTH_ROOT "https://graph.qq.example" CACHE STRING "QQ OAuth host (HTTPS, no trailing /)")
set(KP_WEIBO_APP_KEY "2945710386" CACHE STRING "Weibo application key")
set(KP_WEIBO_APP_SECRET "8d2e6b0f4a9c17e35b8f0d2c6a4e9b71" CACHE STRING "Weibo application secret")
set(KP_WEIBO_API_ROOT "https://api.weibo.example" CACHE STRING "Weibo API host (HTTPS, no trailing /)")
set(KP_HOME_URL "https://www.varn-video.example/" CACHE STRING "the service's home page")
set(KP_PASSPORT_WEB_HOST "passport.varn-video.example" CACHE STRING "host of the account service's web pages")

set(KP_ANALYTICS_APP_KEY "6d1f0b9c2e7a4d3f8c5b1e09" CACHE STRING "usage analytics application key")
set(KP_CRASH_API_KEY "3b0c5a1d7e2f9a4c6b8d0e1f2a3b4c5d6e7f8091" CACHE STRING "crash reporting API key")

# The simulated platform store signs each payment's receipt with this key; the service
# stand-in checks the signatures with the same key (its data/keys/store_receipt_key.txt).
file(READ ${CMAKE_SOURCE_DIR}/tools/service-standin/data/keys/store_receipt_key.txt _kp_default_receipt_key)
string(STRIP "${_kp_default_receipt_key}" _kp_default_receipt_key)
set(KP_STORE_RECEIPT_KEY "${_kp_default_receipt_key}" CACHE STRING "key of the simulated platform store's receipt signatures, hex")
configure_file(${CMAKE_SOURCE_DIR}/platform/store/StoreConfig.h.in ${CMAKE_BINARY_DIR}/generated/platform/store/StoreConfig.h @ONLY)

configure_file(${CMAKE_SOURCE_DIR}/cmake/KPConfig.h.in ${CMAKE_BINARY_DIR}/generated/KPConfig.h @ONLY)
