// Test control, under "/_control/": the recorded requests and a reset of every
// area's state. Not recorded itself.

#include "Router.h"

namespace {
using standin::Call;
using standin::Root;
}  // namespace

STANDIN_AREA(control)
{
    // GET requests?path=/v3/x&method=GET: {"count": n, "requests": [...]}, oldest first.
    router.add(
        "GET", Root::Control, "requests/?",
        [&router](Call& call) {
            standin::replyJson(call.res,
                               router.requests(call.req.get_param_value("path"), call.req.get_param_value("method")));
        },
        true);
    router.add(
        "POST", Root::Control, "reset/?",
        [&router](Call& call) {
            router.reset();
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
        },
        true);
    router.add(
        "GET", Root::Control, "ping/?",
        [](Call& call) { standin::replyEnvelope(call.res, 200, QString(), QJsonObject()); }, true);
}
