#pragma once

#include "WebViewProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace halden {

// The panel's web view inside the editor: the helper program's window,
// embedded. When the page's web content process ends, the recovery callback
// is told (from the message loop, never from inside this object's calls).
class PanelView final : public juce::Component {
  public:
    PanelView(const juce::String& url, std::function<void()> recovery);
    ~PanelView() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // Keyboard focus for the page (plug-in hosts keep keys otherwise).
    void setKeyboardWanted(bool wanted);

    // The page reported it finished loading at least once.
    bool hasLoaded() const { return loaded_; }

    static constexpr juce::uint8 kBackground[3] = {11, 11, 12};

  private:
    void handleLine(const juce::String& line);

    std::function<void()> recovery_;
    std::unique_ptr<WebViewProcess> process_;
    std::unique_ptr<juce::XEmbedComponent> embedded_;
    bool loaded_ = false;
    bool wantsKeys_ = false;
};

} // namespace halden
