#pragma once
// The record fuzz target's set of builders: each file under records/ registers the
// records of one area. A builder gets every JSON value the target derives from its
// input; thorough is set once per input for the slow checks (archive round trips).

#include <QJsonValue>

#include <vector>

namespace fuzzrecords {

using Builder = void (*)(const QJsonValue& value, bool thorough);

struct Register {
    explicit Register(Builder builder);
};

const std::vector<Builder>& builders();

}  // namespace fuzzrecords
