#include "floor_server/stream_server.h"

#include <QTimer>

#include <algorithm>

#include "api/runtime/pb_error.h"

namespace pm::floor {

namespace {

constexpr qint64 kMaxQueuedBytes = 16 * 1024 * 1024;
const QString kSymbolPrefix = QStringLiteral("symbol/");

api::PbServerFrame framed(const QString& channel, std::int64_t seq) {
    api::PbServerFrame frame;
    frame.channel = channel;
    frame.seq = seq;
    return frame;
}

bool isDataChannel(const QString& channel) {
    return channel == u"market" || channel.startsWith(kSymbolPrefix);
}

}  // namespace

struct StreamServer::Client {
    std::unique_ptr<QWebSocket> socket;
    bool welcomed = false;
    bool closed = false;
    bool stalled = false;
    QUuid traderId;
    QString token;
    std::set<QString> channels;
    int symbolChannels = 0;
    std::int64_t framesSent = 0;
    std::int64_t deltasSent = 0;
    std::optional<QByteArray> held;  // a delta sent late on purpose
    std::int64_t accountSeq = 0;
    QTimer helloDeadline;
};

StreamServer::StreamServer(FloorState& state, QObject* parent) : QObject(parent), state_(state) {}

StreamServer::~StreamServer() {
    for (const auto& client : clients_) {
        client->socket->disconnect(this);
        client->socket->abort();
    }
}

int StreamServer::socketCount() const {
    return static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->closed; }));
}

int StreamServer::welcomedCount() const {
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                          [](const auto& c) { return !c->closed && c->welcomed; }));
}

void StreamServer::accept(std::unique_ptr<QWebSocket> socket) {
    if (socket->requestUrl().path() != u"/v2/stream") {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      QStringLiteral("no such stream"));
        socket.release()->deleteLater();
        return;
    }
    const tools::ServerLimits& limits = state_.options.limits;
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits.maxWebSocketMessage));
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits.maxWebSocketMessage));
    auto client = std::make_unique<Client>();
    client->socket = std::move(socket);
    Client* raw = client.get();
    // A socket that holds its place without saying who it is goes, on the wall clock.
    raw->helloDeadline.setSingleShot(true);
    connect(&raw->helloDeadline, &QTimer::timeout, this, [this, raw] {
        if (!raw->welcomed) {
            closeWith(*raw, api::PbCloseReason::protocolError, QStringLiteral("no hello"));
        }
    });
    raw->helloDeadline.start(limits.helloTimeout);
    connect(raw->socket.get(), &QWebSocket::binaryMessageReceived, this,
            [this, raw](const QByteArray& bytes) { onMessage(*raw, bytes); });
    connect(raw->socket.get(), &QWebSocket::disconnected, this, [this, raw] {
        raw->closed = true;
        sweep();
    });
    clients_.push_back(std::move(client));
}

void StreamServer::sweep() {
    // Sockets are forgotten from the event loop, never inside a walk over them.
    if (sweepQueued_) {
        return;
    }
    sweepQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        sweepQueued_ = false;
        std::erase_if(clients_, [](const std::unique_ptr<Client>& client) {
            if (!client->closed) {
                return false;
            }
            client->socket->disconnect();
            client->socket.release()->deleteLater();
            return true;
        });
    });
}

void StreamServer::onMessage(Client& client, const QByteArray& bytes) {
    if (client.closed) {
        return;
    }
    api::PbClientFrame frame;
    try {
        frame = api::PbClientFrame::fromBuffer(bytes);
    } catch (const api::PbFormatError&) {
        closeWith(client, api::PbCloseReason::protocolError, QStringLiteral("undecodable frame"));
        return;
    }
    if (frame.ping) {
        api::PbServerFrame pong;
        pong.pong = api::PbPong{};
        send(client, pong.writeToBuffer());
        return;
    }
    if (frame.hello) {
        onHello(client, *frame.hello);
        return;
    }
    if (!client.welcomed) {
        closeWith(client, api::PbCloseReason::protocolError, QStringLiteral("hello first"));
        return;
    }
    if (frame.refresh) {
        onRefresh(client, *frame.refresh);
    } else if (frame.subscribe) {
        onSubscribe(client, frame.subscribe->channel);
    } else if (frame.unsubscribe) {
        if (client.channels.erase(frame.unsubscribe->channel) > 0 &&
            frame.unsubscribe->channel.startsWith(kSymbolPrefix)) {
            --client.symbolChannels;
        }
    }
}

void StreamServer::onHello(Client& client, const api::PbHello& hello) {
    if (client.welcomed) {
        closeWith(client, api::PbCloseReason::protocolError, QStringLiteral("hello twice"));
        return;
    }
    Grant grant;
    switch (state_.auth.check(hello.token, &grant)) {
        case TokenCheck::expired:
            closeWith(client, api::PbCloseReason::tokenExpired, QStringLiteral("token expired"));
            return;
        case TokenCheck::invalid:
            closeWith(client, api::PbCloseReason::tokenInvalid, QStringLiteral("token invalid"));
            return;
        case TokenCheck::valid:
            break;
    }
    client.welcomed = true;
    client.helloDeadline.stop();
    client.traderId = grant.traderId;
    client.token = hello.token;
    if (onWelcomed_) {
        onWelcomed_(*client.socket);
    }
    api::PbServerFrame welcome;
    welcome.welcome = api::PbWelcome{.catalogEpoch = state_.catalog.epoch()};
    send(client, welcome.writeToBuffer());
}

void StreamServer::onRefresh(Client& client, const api::PbRefresh& refresh) {
    Grant grant;
    const TokenCheck check = state_.auth.check(refresh.token, &grant);
    if (check != TokenCheck::valid || grant.traderId != client.traderId) {
        // Another trader's token, or one that is no longer good, ends the socket.
        closeWith(client,
                  check == TokenCheck::expired ? api::PbCloseReason::tokenExpired
                                               : api::PbCloseReason::tokenInvalid,
                  QStringLiteral("refresh refused"));
        return;
    }
    client.token = refresh.token;
}

void StreamServer::refuse(Client& client, const QString& channel, api::PbSubscribeRefusal reason) {
    api::PbServerFrame frame;
    frame.subscribeRefused = api::PbSubscribeRefused{.channel = channel, .reason = reason};
    send(client, frame.writeToBuffer());
}

void StreamServer::onSubscribe(Client& client, const QString& channel) {
    api::PbServerFrame frame;
    if (channel == u"market") {
        client.channels.insert(channel);
        send(client, marketSnapshot());
        return;
    }
    if (channel == u"account") {
        client.channels.insert(channel);
        sendAccount(client);
        return;
    }
    if (channel == u"chat") {
        frame = framed(channel, channelSeq_.value(channel));
        api::ChatFrameWire chat;
        chat.kind = QStringLiteral("snapshot");
        chat.items = state_.chat.recent();
        chat.online = welcomedCount();
        frame.chat = api::PbChatFrame{.frame = chat};
        client.channels.insert(channel);
        send(client, frame.writeToBuffer());
        return;
    }
    if (!channel.startsWith(kSymbolPrefix)) {
        refuse(client, channel, api::PbSubscribeRefusal::unknownChannel);
        return;
    }
    const QString symbol = channel.mid(kSymbolPrefix.size());
    if (!state_.catalog.isListed(symbol) || !state_.market.has(symbol)) {
        refuse(client, channel, api::PbSubscribeRefusal::unknownSymbol);
        return;
    }
    if (!client.channels.contains(channel)) {
        if (client.symbolChannels >= state_.options.maxSymbolsPerSocket) {
            refuse(client, channel, api::PbSubscribeRefusal::tooManySymbols);
            return;
        }
        ++client.symbolChannels;
        client.channels.insert(channel);
    }
    frame = framed(channel, channelSeq_.value(channel));
    frame.symbolSnapshot = state_.market.snapshot(symbol);
    send(client, frame.writeToBuffer());
}

QByteArray StreamServer::marketSnapshot() const {
    api::PbServerFrame frame = framed(QStringLiteral("market"), channelSeq_.value("market"));
    api::PbMarketSnapshot snapshot;
    snapshot.epoch = state_.catalog.epoch();
    for (const ContractTerms& terms : state_.catalog.contracts()) {
        if (terms.listed) {
            snapshot.quotes.push_back(state_.market.quote(terms.wire.symbol));
        }
    }
    frame.marketSnapshot = std::move(snapshot);
    return frame.writeToBuffer();
}

QByteArray StreamServer::deltaFrame(const QString& channel, const std::vector<ContractStep>& steps,
                                    QHash<QString, const ContractStep*>& bySymbol) {
    if (channel == u"market") {
        api::PbMarketDelta delta;
        delta.epoch = epochMoved_ ? state_.catalog.epoch() : 0;
        delta.removed = removedSymbols_;
        for (const ContractStep& step : steps) {
            if (step.quoteChanged) {
                delta.quotes.push_back(step.quote);
            }
        }
        if (delta.quotes.empty() && delta.removed.empty() && delta.epoch == 0) {
            return {};
        }
        api::PbServerFrame frame = framed(channel, ++channelSeq_[channel]);
        frame.marketDelta = std::move(delta);
        return frame.writeToBuffer();
    }
    if (bySymbol.isEmpty()) {
        for (const ContractStep& step : steps) {
            bySymbol.insert(step.symbol, &step);
        }
    }
    const ContractStep* step = bySymbol.value(channel.mid(kSymbolPrefix.size()));
    if (step == nullptr) {
        return {};
    }
    api::PbServerFrame frame = framed(channel, ++channelSeq_[channel]);
    frame.symbolDelta = step->delta;
    return frame.writeToBuffer();
}

void StreamServer::publish(const std::vector<ContractStep>& steps) {
    QHash<QString, QByteArray> frames;  // each channel's delta, encoded once
    QHash<QString, const ContractStep*> bySymbol;
    for (const auto& owned : clients_) {
        Client& client = *owned;
        if (client.closed || !client.welcomed) {
            continue;
        }
        for (const QString& channel : client.channels) {
            if (!isDataChannel(channel)) {
                continue;
            }
            auto it = frames.find(channel);
            if (it == frames.end()) {
                it = frames.insert(channel, deltaFrame(channel, steps, bySymbol));
            }
            if (!it->isEmpty()) {
                sendDelta(client, channel, *it);
            }
            if (client.closed) {
                break;
            }
        }
    }
    for (const auto& owned : clients_) {
        Client& client = *owned;
        if (!client.closed && client.welcomed &&
            client.channels.contains(QStringLiteral("account"))) {
            sendAccount(client);
        }
    }
    removedSymbols_.clear();
    epochMoved_ = false;
    oneShotFaults_.clear();
    flushChat();
    for (const auto& client : clients_) {
        if (!client->closed && client->welcomed) {
            checkToken(*client);
        }
    }
}

void StreamServer::sendAccount(Client& client) {
    // Always the whole account: the hub builds its frames from each snapshot as it is.
    api::PbServerFrame frame = framed(QStringLiteral("account"), ++client.accountSeq);
    frame.accountSnapshot =
        api::PbAccountSnapshot{.account = state_.accounts.state(client.traderId)};
    send(client, frame.writeToBuffer());
}

void StreamServer::checkToken(Client& client) {
    switch (state_.auth.check(client.token)) {
        case TokenCheck::valid:
            return;
        case TokenCheck::expired:
            closeWith(client, api::PbCloseReason::tokenExpired, QStringLiteral("token expired"));
            return;
        case TokenCheck::invalid:
            // The session ended (signed out or deleted elsewhere).
            closeWith(client, api::PbCloseReason::tokenInvalid, QStringLiteral("session ended"));
            return;
    }
}

void StreamServer::sendDelta(Client& client, const QString& channel, const QByteArray& frame) {
    ++client.deltasSent;
    const StreamFaults& faults = state_.options.faults;
    const auto oneShot = oneShotFaults_.constFind(channel);
    const auto every = [&](int n) { return n > 0 && client.deltasSent % n == 0; };
    if ((oneShot != oneShotFaults_.constEnd() && *oneShot == OneShotFault::drop) ||
        every(faults.dropDeltaEvery)) {
        return;
    }
    if (oneShot != oneShotFaults_.constEnd() && *oneShot == OneShotFault::close) {
        client.socket->abort();
        client.closed = true;
        sweep();
        return;
    }
    if (oneShot != oneShotFaults_.constEnd() && *oneShot == OneShotFault::stall) {
        client.stalled = true;
        return;
    }
    if ((oneShot != oneShotFaults_.constEnd() && *oneShot == OneShotFault::reorder) ||
        (every(faults.reorderDeltaEvery) && !client.held)) {
        client.held = frame;
        return;
    }
    send(client, frame);
    if (client.held) {
        const QByteArray late = *std::exchange(client.held, std::nullopt);
        send(client, late);
    }
}

void StreamServer::send(Client& client, const QByteArray& frame) {
    if (client.closed || client.stalled) {
        return;
    }
    if (client.socket->bytesToWrite() > kMaxQueuedBytes) {
        client.stalled = true;  // nothing more is queued behind the closing frame
        api::PbServerFrame closing;
        closing.closing =
            api::PbClosing{.reason = api::PbCloseReason::tooSlow, .message = "too slow"};
        client.socket->sendBinaryMessage(closing.writeToBuffer());
        client.socket->close();
        client.closed = true;
        sweep();
        return;
    }
    client.socket->sendBinaryMessage(frame);
    ++client.framesSent;
    ++framesSent_;
    const StreamFaults& faults = state_.options.faults;
    if (faults.closeAfterFrames > 0 && client.framesSent >= faults.closeAfterFrames) {
        client.socket->abort();
        client.closed = true;
        sweep();
    } else if (faults.stallAfterFrames > 0 && client.framesSent >= faults.stallAfterFrames) {
        client.stalled = true;
    }
}

void StreamServer::closeWith(Client& client, api::PbCloseReason reason, const QString& message) {
    if (client.closed) {
        return;
    }
    api::PbServerFrame frame;
    frame.closing = api::PbClosing{.reason = reason, .message = message};
    client.socket->sendBinaryMessage(frame.writeToBuffer());
    client.socket->close();
    client.closed = true;
    sweep();
}

void StreamServer::delisted(const QString& symbol, std::int64_t finalTicks) {
    const QString channel = kSymbolPrefix + symbol;
    api::PbServerFrame frame = framed(channel, ++channelSeq_[channel]);
    frame.symbolDelisted = api::PbSymbolDelisted{.price = finalTicks};
    const QByteArray bytes = frame.writeToBuffer();
    for (const auto& client : clients_) {
        if (!client->closed && client->channels.erase(channel) > 0) {
            --client->symbolChannels;
            send(*client, bytes);
        }
    }
    removedSymbols_.push_back(symbol);
    epochMoved_ = true;
}

void StreamServer::listed(const QString& symbol) {
    std::erase(removedSymbols_, symbol);
    epochMoved_ = true;
}

void StreamServer::closeTrader(const QUuid& traderId, api::PbCloseReason reason,
                               const QString& message) {
    for (const auto& client : clients_) {
        if (client->welcomed && client->traderId == traderId) {
            closeWith(*client, reason, message);
        }
    }
}

void StreamServer::closeAll(api::PbCloseReason reason, const QString& message) {
    for (const auto& client : clients_) {
        closeWith(*client, reason, message);
    }
}

void StreamServer::injectFault(OneShotFault fault, const QString& channel) {
    oneShotFaults_.insert(channel, fault);
}

void StreamServer::flushChat() {
    std::vector<api::ChatFrameWire> frames = state_.chat.takeFrames();
    const int online = welcomedCount();
    if (frames.empty() && online != chatOnline_) {
        api::ChatFrameWire frame;
        frame.kind = QStringLiteral("online");
        frames.push_back(std::move(frame));
    }
    const QString channel = QStringLiteral("chat");
    for (api::ChatFrameWire& chat : frames) {
        chat.online = online;
        api::PbServerFrame frame = framed(channel, ++channelSeq_[channel]);
        frame.chat = api::PbChatFrame{.frame = std::move(chat)};
        const QByteArray bytes = frame.writeToBuffer();  // once for every socket
        for (const auto& client : clients_) {
            if (!client->closed && client->welcomed && client->channels.contains(channel)) {
                send(*client, bytes);
            }
        }
    }
    chatOnline_ = online;
}

}  // namespace pm::floor
