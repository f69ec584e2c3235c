#include "PanelView.h"

namespace halden {

PanelView::PanelView(const juce::String& url, std::function<void()> recovery) : recovery_(std::move(recovery)) {
    setOpaque(true);
    process_ = std::make_unique<WebViewProcess>(WebViewProcess::locateHelper(),
                                                juce::StringArray{"--url", url, "--background", "11,11,12"},
                                                [this](const juce::String& line) { handleLine(line); });
}

PanelView::~PanelView() {
    embedded_.reset();
    process_.reset();
}

void PanelView::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kBackground[0], kBackground[1], kBackground[2])); }

void PanelView::resized() {
    if (embedded_ != nullptr)
        embedded_->setBounds(getLocalBounds());
}

void PanelView::setKeyboardWanted(bool wanted) {
    wantsKeys_ = wanted;
    process_->send(wanted ? "focus 1" : "focus 0");
    if (wanted && embedded_ != nullptr)
        embedded_->grabKeyboardFocus();
}

void PanelView::handleLine(const juce::String& line) {
    if (line.startsWith("plug ")) {
        const auto window =
            static_cast<unsigned long>(line.fromFirstOccurrenceOf(" ", false, false).getLargeIntValue());
        if (window == 0 || embedded_ != nullptr)
            return;
        embedded_ = std::make_unique<juce::XEmbedComponent>(window, true, false);
        addAndMakeVisible(*embedded_);
        resized();
    } else if (line == "loaded") {
        loaded_ = true;
    } else if (line == "web process ended" || line == "helper ended") {
        if (recovery_)
            recovery_();
    }
}

} // namespace halden
