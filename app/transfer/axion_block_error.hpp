// The one failure of the block codecs: a value that cannot go into its register, byte or text
// field, or bytes from the controller that do not decode. It names the field the way the operator
// knows it ("Program 5, Torque Target [cNm]", "Sequence B, step 3 transition", "Passcode"), so the
// caller can show the message as it is. Nothing is sent or stored when it is thrown.
#pragma once

#include <stdexcept>
#include <string>

struct axion_BlockError : std::runtime_error {
    axion_BlockError(std::string field_, std::string reason_)
        : std::runtime_error(field_ + ": " + reason_), field(std::move(field_)), reason(std::move(reason_)) {}
    std::string field;
    std::string reason;
};
