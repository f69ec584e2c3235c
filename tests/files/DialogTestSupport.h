#pragma once

#include "FileDialogs.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace halden::test {

// File dialogs that show nothing: each request waits until the test picks a
// file or cancels. Like the real ones, a new request answers one still open
// as cancelled.
class ScriptedFileDialogs : public halden::FileDialogs {
  public:
    struct Request {
        bool save = false;
        juce::String title;
        juce::File start;
        juce::String filter;
    };

    void save(const juce::String& title, const juce::File& startFile, const juce::String& filter,
              Completion completion) override {
        show({true, title, startFile, filter}, std::move(completion));
    }

    void open(const juce::String& title, const juce::File& startFolder, const juce::String& filter,
              Completion completion) override {
        show({false, title, startFolder, filter}, std::move(completion));
    }

    bool isOpen() const { return static_cast<bool>(pending_); }
    int shown() const { return static_cast<int>(requests_.size()); }
    // The last dialog shown.
    const Request& last() const { return requests_.back(); }

    // Closes the open dialog with this file chosen.
    void choose(const juce::File& file) {
        if (auto done = std::exchange(pending_, nullptr))
            done(file);
    }
    void cancel() { choose(juce::File()); }

  private:
    void show(Request request, Completion completion) {
        requests_.push_back(std::move(request));
        auto replaced = std::exchange(pending_, std::move(completion));
        if (replaced)
            replaced(juce::File());
    }

    std::vector<Request> requests_;
    Completion pending_;
};

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const juce::String& value) : name_(name) {
        if (const char* old = std::getenv(name))
            previous_ = juce::String::fromUTF8(old);
        ::setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_, previous_->toRawUTF8(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<juce::String> previous_;
};

// Replies of one panel call, as the completion received them.
struct Replies {
    std::vector<juce::var> received;

    auto completion() {
        return [this](const juce::var& reply) { received.push_back(reply); };
    }
    int count() const { return static_cast<int>(received.size()); }
    juce::String msg() const { return received.empty() ? juce::String("<none>") : received.back()["msg"].toString(); }
};

} // namespace halden::test
