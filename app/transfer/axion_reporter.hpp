// How the connection and transfer code shows its message boxes without knowing the toolkit: the
// GUI implements it with the dialog service (app/window/axion_dialog_reporter.hpp), tests with the
// recorder below. Every call waits until the operator has closed the box, so the caller must hold
// no lock while it makes one (the request policy never does).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class axion_Reporter {
public:
    enum class Kind { Info, Warning, Error };

    virtual ~axion_Reporter() = default;
    virtual void show(Kind kind, const std::string& title, const std::string& text) = 0;

    void showinfo(const std::string& title, const std::string& text) { show(Kind::Info, title, text); }
    void showwarning(const std::string& title, const std::string& text) { show(Kind::Warning, title, text); }
    void showerror(const std::string& title, const std::string& text) { show(Kind::Error, title, text); }
};

// Notes every box (any thread) and, when `onShow` is set, runs it as the box "is open", so a test
// can look at the state the operator would see at that moment.
class axion_RecordingReporter : public axion_Reporter {
public:
    struct Box {
        Kind kind;
        std::string title;
        std::string text;
        friend bool operator==(const Box&, const Box&) = default;
    };

    void show(Kind kind, const std::string& title, const std::string& text) override {
        std::function<void(const Box&)> hook;
        Box b{kind, title, text};
        {
            std::lock_guard lk(m_);
            boxes_.push_back(b);
            hook = onShow;
        }
        if (hook) hook(b);
    }
    std::vector<Box> boxes() const {
        std::lock_guard lk(m_);
        return boxes_;
    }
    void clear() {
        std::lock_guard lk(m_);
        boxes_.clear();
    }

    std::function<void(const Box&)> onShow;

private:
    mutable std::mutex m_;
    std::vector<Box> boxes_;
};
