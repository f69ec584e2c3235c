#pragma once

#include "WebViewProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <deque>
#include <functional>
#include <memory>

namespace halden {

// The panel's web view inside the editor: the helper program's window,
// embedded. When the page's web content process ends, the recovery callback
// is told (from the message loop, never from inside this object's calls).
// When the panel cannot show (no helper, a helper that does not start, a
// page that does not load), the view says so in words instead.
class PanelView final : public juce::Component {
  public:
    // Where the keyboard goes: into the page whenever it is clicked (the
    // program's own window), or only while the page asks for it (a plug-in
    // host keeps its shortcuts).
    enum class Keys { OnClick, OnRequest };

    PanelView(const juce::String& url, std::function<void()> recovery, Keys keys,
              const juce::File& helper = WebViewProcess::locateHelper(),
              const juce::Array<juce::File>& helperPlaces = WebViewProcess::helperPlaces());
    ~PanelView() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Keyboard focus for the page, as it asks (plug-in hosts keep keys
    // otherwise).
    void setKeyboardWanted(bool wanted);

    // Drags `file` out of the panel to another program, from the mouse
    // button held in the page; `done` hears once whether a drag started.
    void dragFile(const juce::File& file, std::function<void(bool started)> done);

    // The page reported it finished loading at least once.
    bool hasLoaded() const { return loaded_; }

    // What keeps the panel from showing, as the view shows it; empty while
    // the panel shows or is on its way.
    const juce::String& problem() const { return problem_; }
    // Gives the panel up (its helper ends) and says why in its place.
    void showProblem(const juce::String& text);

    static constexpr juce::uint8 kBackground[3] = {11, 11, 12};

  private:
    void handleLine(const juce::String& line);
    // The oldest drag asked of the helper is answered; every one fails.
    void answerDrag(bool started);
    void failDrags();

    juce::String url_;
    juce::File helper_;
    std::function<void()> recovery_;
    Keys keys_;
    std::unique_ptr<WebViewProcess> process_;
    std::unique_ptr<juce::XEmbedComponent> embedded_;
    // The drags asked of the helper, answered in order.
    std::deque<std::function<void(bool)>> drags_;
    juce::String problem_;
    bool loaded_ = false;
};

} // namespace halden
