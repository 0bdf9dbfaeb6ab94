// A flag raised for the length of a scope: set on entry, given its earlier value back on the way
// out (also when what it covers throws). The fields and the program page mark with it the writes
// that come from the operator's own keys, apart from the writes the program makes.
#pragma once

#include <utility>

namespace axion {

class RaisedFlag {
public:
    explicit RaisedFlag(bool& flag) : flag_(flag), was_(std::exchange(flag, true)) {}
    ~RaisedFlag() { flag_ = was_; }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace axion
