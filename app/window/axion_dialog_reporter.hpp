// The transfer code's boxes (axion_Reporter) shown with the dialog service: from any thread, each
// waits for the operator on the GUI thread.
#pragma once

#include "app/transfer/axion_reporter.hpp"
#include "toolkit/tk/dialogs.hpp"

#include <string>

class axion_DialogReporter : public axion_Reporter {
public:
    explicit axion_DialogReporter(std::string parent = {}) : parent_(std::move(parent)) {}
    void show(Kind kind, const std::string& title, const std::string& text) override {
        switch (kind) {
        case Kind::Info: dialogs::showinfo(title, text, parent_); break;
        case Kind::Warning: dialogs::showwarning(title, text, parent_); break;
        case Kind::Error: dialogs::showerror(title, text, parent_); break;
        }
    }

private:
    std::string parent_;
};
