#include "PanelService.h"

#include "PanelDocument.h"
#include "PanelMessage.h"
#include "PanelServer.h"

#include <juce_events/juce_events.h>

namespace halden {

// Lets jobs posted from the server's thread find the service while it lives.
struct PanelService::Link {
    PanelService* service = nullptr;
};

namespace {

// A job posted from the server's thread runs on the message thread, and only
// while the service lives: it holds the link weakly, so a job still queued
// when the service is deleted (closing connections post one each) finds
// nothing and does nothing.
template <typename Link, typename Job> void onMessageThread(const std::weak_ptr<Link>& link, Job job) {
    juce::MessageManager::callAsync([link, job = std::move(job)]() mutable {
        if (const auto alive = link.lock(); alive != nullptr && alive->service != nullptr)
            job(*alive->service);
    });
}

std::string messageText(const juce::var& message) { return juce::JSON::toString(message, true, 15).toStdString(); }

} // namespace

PanelService::PanelService(KorvoProcessor& processor, PanelHostHooks hooks, PanelController::Options options)
    : link_(std::make_shared<Link>()) {
    link_->service = this;
    PanelServer::Callbacks callbacks;
    callbacks.resource = [](const std::string& path, const std::string&) -> std::optional<PanelServer::Resource> {
        if (!isPanelDocumentPath(juce::String::fromUTF8(path.c_str())))
            return std::nullopt;
        const auto html = panelDocument();
        if (!html)
            return std::nullopt;
        return PanelServer::Resource{std::string(static_cast<const char*>(html->getData()), html->getSize()),
                                     "text/html; charset=utf-8"};
    };
    const std::weak_ptr<Link> link = link_;
    callbacks.opened = [link](PanelServer::ConnectionId page) {
        onMessageThread(link, [page](PanelService& service) {
            service.pages_.insert(page);
            service.controller_->pageOpened(page);
        });
    };
    callbacks.closed = [link](PanelServer::ConnectionId page) {
        onMessageThread(link, [page](PanelService& service) {
            service.pages_.erase(page);
            service.controller_->pageClosed(page);
        });
    };
    callbacks.message = [link](PanelServer::ConnectionId page, std::string text) {
        onMessageThread(link,
                        [page, text = std::move(text)](PanelService& service) { service.handleMessage(page, text); });
    };
    server_ = std::make_shared<PanelServer>(std::move(callbacks));
    controller_ = std::make_unique<PanelController>(
        processor, std::move(hooks),
        [this](std::uint64_t page, const juce::String& name, const juce::var& payload, bool mustDeliver) {
            return sendEvent(page, name, payload, mustDeliver);
        },
        std::move(options));
}

PanelService::~PanelService() {
    // No callback comes after stop; jobs already posted find no service.
    server_->stop();
    link_->service = nullptr;
    link_.reset();
    controller_.reset();
}

bool PanelService::start() { return server_->start(); }

juce::String PanelService::pageUrl() const {
    const auto ui = juce::JSON::toString(controller_->uiObject(), true, 15);
    const auto query = "ui=" + juce::URL::addEscapeChars(ui, true, true);
    return juce::String::fromUTF8(server_->pageUrl(query.toStdString()).c_str());
}

void PanelService::reloadPages() {
    for (const auto page : pages_)
        sendEvent(page, "reload", {}, true);
}

bool PanelService::sendEvent(std::uint64_t page, const juce::String& name, const juce::var& payload, bool mustDeliver) {
    if (pages_.count(page) == 0)
        return false;
    auto message = new juce::DynamicObject();
    message->setProperty("event", name);
    message->setProperty("payload", payload);
    server_->send(page, messageText(juce::var(message)),
                  mustDeliver ? PanelServer::Delivery::always : PanelServer::Delivery::mayDrop);
    return true;
}

void PanelService::handleMessage(std::uint64_t page, const std::string& bytes) {
    // A message that is not a JSON object carries no id to answer: ignored.
    auto message = decodePanelCall(bytes);
    if (!message)
        return;

    // Answered once, even when the work ends after the page or this service has gone.
    auto completion = [server = std::weak_ptr<PanelServer>(server_), page, id = message->id, hasId = message->hasId,
                       answered = std::make_shared<bool>(false)](const juce::var& result) {
        if (*answered || !hasId)
            return;
        *answered = true;
        if (const auto s = server.lock()) {
            auto reply = new juce::DynamicObject();
            reply->setProperty("id", id);
            reply->setProperty("result", result.isUndefined() ? juce::var() : result);
            s->send(page, messageText(juce::var(reply)), PanelServer::Delivery::always);
        }
    };
    if (!message->name.isString() || !controller_->call(page, message->name.toString(), message->args, completion))
        completion({});
}

} // namespace halden
