#include "PanelView.h"

#include "PanelProblem.h"

#include <utility>

namespace halden {

PanelView::PanelView(const juce::String& url, std::function<void()> recovery, Keys keys, const juce::File& helper,
                     const juce::Array<juce::File>& helperPlaces)
    : url_(url), helper_(helper), recovery_(std::move(recovery)), keys_(keys) {
    setOpaque(true);
    if (!helper_.existsAsFile()) {
        showProblem(panelProblem::helperMissing(helperPlaces, url_));
        return;
    }
    process_ = std::make_unique<WebViewProcess>(helper_, juce::StringArray{"--url", url, "--background", "11,11,12"},
                                                [this](const juce::String& line) { handleLine(line); });
    if (!process_->started())
        showProblem(panelProblem::helperFailed(helper_, url_));
}

PanelView::~PanelView() {
    embedded_.reset();
    process_.reset();
    failDrags();
}

void PanelView::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(kBackground[0], kBackground[1], kBackground[2]));
    if (problem_.isEmpty())
        return;
    g.setColour(juce::Colour(0xffd8d8d8));
    g.setFont(juce::Font(16.0f));
    g.drawFittedText(problem_, getLocalBounds().reduced(40, 32), juce::Justification::topLeft, 40, 1.0f);
}

void PanelView::resized() {
    if (embedded_ != nullptr)
        embedded_->setBounds(getLocalBounds());
}

void PanelView::setKeyboardWanted(bool wanted) {
    // The helper moves the X input focus itself: into its window, or back to
    // the window that had it before.
    if (process_ != nullptr)
        process_->send(wanted ? "focus 1" : "focus 0");
}

void PanelView::dragFile(const juce::File& file, std::function<void(bool)> done) {
    const auto path = file.getFullPathName();
    if (process_ == nullptr || path.containsAnyOf("\r\n")) {
        done(false);
        return;
    }
    drags_.push_back(std::move(done));
    if (!process_->send("drag " + path))
        answerDrag(false);
}

void PanelView::answerDrag(bool started) {
    if (drags_.empty())
        return;
    auto done = std::move(drags_.front());
    drags_.pop_front();
    done(started);
}

void PanelView::failDrags() {
    for (auto& done : std::exchange(drags_, {}))
        done(false);
}

void PanelView::showProblem(const juce::String& text) {
    problem_ = text;
    // The panel is given up: the helper's window would cover the words.
    embedded_.reset();
    process_.reset();
    failDrags();
    repaint();
}

void PanelView::handleLine(const juce::String& line) {
    if (line.startsWith("plug ")) {
        const auto window =
            static_cast<unsigned long>(line.fromFirstOccurrenceOf(" ", false, false).getLargeIntValue());
        if (window == 0 || embedded_ != nullptr)
            return;
        // Given no focus of its own, the embedded window never takes the
        // keyboard when clicked; the helper moves it there on request.
        embedded_ = std::make_unique<juce::XEmbedComponent>(window, keys_ == Keys::OnClick, false);
        addAndMakeVisible(*embedded_);
        resized();
    } else if (line == "drag 1" || line == "drag 0") {
        answerDrag(line == "drag 1");
    } else if (line == "loaded") {
        loaded_ = true;
    } else if (line.startsWith("load failed")) {
        showProblem(panelProblem::pageFailed(line.fromFirstOccurrenceOf("load failed", false, false).trim(), url_));
    } else if (line == "helper ended" && embedded_ == nullptr) {
        // It never showed a window: starting it again would end the same way.
        showProblem(panelProblem::helperFailed(helper_, url_));
    } else if (line == "web process ended" || line == "helper ended") {
        if (line == "helper ended")
            failDrags();
        if (recovery_)
            recovery_();
    }
}

} // namespace halden
