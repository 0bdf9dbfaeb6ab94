// "Is this object still there?" for work posted to run later (a timer, gui::post): the object
// owns a Lifetime, the posted work keeps a token and does nothing once the owner has gone.
#pragma once

#include <atomic>
#include <memory>

namespace axion {

class Lifetime {
public:
    class Token {
    public:
        Token() = default;
        bool alive() const { return a_ && a_->load(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class Lifetime;
        explicit Token(std::shared_ptr<const std::atomic<bool>> a) : a_(std::move(a)) {}
        std::shared_ptr<const std::atomic<bool>> a_;
    };

    Lifetime() = default;
    // A copy is another object: it gets a life of its own, and the copy's tokens are not ours.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() { end(); }

    Token token() const { return Token(alive_); }
    // Marks the owner gone before its destructor has finished (work it posts from then on, or
    // that is queued, does nothing).
    void end() { alive_->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

} // namespace axion
