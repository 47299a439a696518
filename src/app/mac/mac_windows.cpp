#include "app/mac/mac_windows.h"

#include <QTimer>

#include <algorithm>

#include "app/mac/view_registry.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/symbol_desk.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/platform_services.h"

namespace pm::app::mac {

namespace {

const QString kViewId = QStringLiteral("viewId");

std::optional<std::int64_t> integerOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return value.toLongLong();
        default:
            return std::nullopt;
    }
}

QVariantMap viewIdMap(std::int64_t viewId) {
    return {{kViewId, QVariant::fromValue<qint64>(viewId)}};
}

QVariant variantOf(const core::Json& object) {
    QVariantMap map;
    for (const auto& [key, value] : object.items()) {
        map.insert(QString::fromStdString(key),
                   value.is_string() ? QVariant(QString::fromStdString(value.get<std::string>()))
                                     : QVariant(value.get<double>()));
    }
    return map;
}

// The open-symbol-window intent: a window for the symbol while the manager lives.
QCoro::Task<void> openWhileManaged(QPointer<MacWindows> windows, QString symbol) {
    if (windows) {
        co_await windows->openSymbol(std::move(symbol));
    }
}

MacWindows*& installed() {
    static MacWindows* windows = nullptr;
    return windows;
}

// The floor as the floor host publishes it: present while a session's services are out, with
// the main window's desk window and its active symbol. Told of the services coming and going,
// and of the main desk's symbol while they are out.
class PublishedFloor final : public FloorPresence {
  public:
    PublishedFloor() {
        servicesListener_ = terminal::FloorServices::current().addListener([this] {
            follow();
            notifyListeners();
        });
        follow();
    }

    bool present() const override { return services() != nullptr; }
    terminal::DeskWindow* mainDeskWindow() const override {
        const auto* found = services();
        return found ? found->window : nullptr;
    }
    std::optional<QString> activeSymbol() const override {
        const terminal::DeskWindow* window = mainDeskWindow();
        return window ? window->desk().activeSymbol.value() : std::nullopt;
    }
    void install(terminal::WindowIntents intents) override {
        intents_ = std::move(intents);
        lend();
    }
    void withdraw(const void* owner) override {
        if (intents_.owner == owner) {
            install({});
        }
    }

  private:
    static const terminal::FloorServices* services() {
        return terminal::FloorServices::current().value().get();
    }

    void lend() const {
        if (const auto* found = services()) {
            *found->windows = intents_;
        }
    }

    void follow() {
        lend();
        symbolListener_ = {};
        if (terminal::DeskWindow* window = mainDeskWindow()) {
            symbolListener_ =
                window->desk().activeSymbol.addListener([this] { notifyListeners(); });
        }
    }

    core::ListenerList<>::Handle servicesListener_;
    core::ListenerList<>::Handle symbolListener_;
    terminal::WindowIntents intents_;
};

class EventLoopFrames final : public FrameScheduler {
  public:
    void afterNextFrame(std::function<void()> callback) override {
        QTimer::singleShot(0, std::move(callback));
    }
};

}  // namespace

void FloorPresence::install(terminal::WindowIntents) {}

void FloorPresence::withdraw(const void*) {}

FloorPresence& FloorPresence::published() {
    static PublishedFloor floor;
    return floor;
}

core::SharedTask<void> FrameScheduler::nextFrame() {
    core::Completer<void> completer;
    afterNextFrame([completer]() mutable { completer.tryComplete(); });
    return completer.future();
}

FrameScheduler& FrameScheduler::standard() {
    static EventLoopFrames frames;
    return frames;
}

MacWindows::MacWindows(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    for (core::ChangeNotifier* source :
         std::initializer_list<core::ChangeNotifier*>{&keyView_, &slots_, &deskEpoch_}) {
        changeListeners_.push_back(source->addListener([this] { changes_.fire(); }));
    }
}

MacWindows::~MacWindows() {
    options_.floor.withdraw(this);
    if (installed() == this) {
        installed() = nullptr;
    }
}

MacWindows& MacWindows::instance() {
    if (MacWindows* windows = installed()) {
        return *windows;
    }
    static MacWindows* fallback =
        new MacWindows({.preferences = *platform::PlatformServices::instance().preferences,
                        .floor = FloorPresence::published()});
    return *fallback;
}

void MacWindows::setInstance(MacWindows* windows) {
    installed() = windows;
}

QCoro::Task<void> MacWindows::start(const HostApi& host) {
    if (started_) {
        co_return;
    }
    started_ = true;
    installIntents();
    records_ = WindowRecords::load(options_.preferences);
    channel_.emplace(host.messenger, kChannel, platform::Messenger::Side::App);
    channel_->setHandler(this, [this](const platform::MethodCall& call) {
        onCall(call);
        return platform::MethodReply::success();
    });
    registry_ = &host.registry;
    const QPointer<MacWindows> self(this);
    co_await setTitle(ViewRegistry::kMainViewId, kMainTitle);
    if (!self) {
        co_return;
    }
    if (registry_) {
        connect(registry_, &ViewRegistry::viewsChanged, this, &MacWindows::didChangeMetrics);
    }
    floorListener_ = options_.floor.addListener([this] { onServices(); });
    onServices();
}

void MacWindows::installIntents() {
    const QPointer<MacWindows> self(this);
    options_.floor.install({
        .owner = this,
        .openSymbolWindow =
            [self](QString symbol) { return openWhileManaged(self, std::move(symbol)); },
        .keyDeskWindow = [self] { return self ? self->keyDeskWindow() : nullptr; },
    });
}

QCoro::Task<void> MacWindows::openSymbol(std::optional<QString> symbol) {
    if (!options_.floor.present() || !records_) {
        co_await showMain();
        co_return;
    }
    const QString chosen = symbol.value_or(options_.floor.activeSymbol().value_or(kDefaultSymbol));
    const WindowRecord record = records_->add(chosen);
    const QPointer<MacWindows> self(this);
    const bool opened = co_await open(record, !symbol.has_value());
    if (self && !opened && records_) {
        records_->remove(record.id);
    }
}

QCoro::Task<void> MacWindows::showMain(QString activationToken) {
    const QString method = QStringLiteral("showMain");
    QVariantMap arguments;
    if (!activationToken.isEmpty()) {
        arguments.insert(QStringLiteral("activationToken"), activationToken);
    }
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MacWindows::setTitle(std::int64_t viewId, QString title) {
    QVariantMap arguments = viewIdMap(viewId);
    arguments.insert(QStringLiteral("title"), title);
    const QString method = QStringLiteral("setTitle");
    co_await invoke(method, std::move(arguments));
}

QCoro::Task<void> MacWindows::close(std::int64_t viewId) {
    std::vector<std::int64_t> viewIds{viewId};
    co_await closeAll(std::move(viewIds));
}

void MacWindows::attachDesk(SymbolWindowSlot& slot, terminal::DeskWindow* desk) {
    if (slot.desk != desk) {
        slot.desk = desk;
        deskEpoch_.set(deskEpoch_.value() + 1);
    }
}

std::optional<QString> MacWindows::symbolOf(const SymbolWindowSlot& slot) const {
    if (!records_) {
        return std::nullopt;
    }
    const auto record = records_->find(slot.recordId);
    return record ? std::optional(record->symbol) : std::nullopt;
}

std::unique_ptr<terminal::DeskChartStore> MacWindows::chartStoreOf(
    const SymbolWindowSlot& slot) const {
    return records_ ? records_->chartStore(slot.recordId) : nullptr;
}

void MacWindows::saveSymbol(const SymbolWindowSlot& slot, const QString& symbol) {
    if (records_) {
        records_->update(slot.recordId, [&symbol](const WindowRecord& record) {
            return record.copyWith({.symbol = symbol});
        });
    }
}

terminal::DeskWindow* MacWindows::keyDeskWindow() const {
    const std::int64_t key = keyView_.value().value_or(ViewRegistry::kMainViewId);
    if (key != ViewRegistry::kMainViewId) {
        const SymbolWindowSlot* slot = slotOf(key);
        return slot ? slot->desk : nullptr;
    }
    return options_.floor.present() ? options_.floor.mainDeskWindow() : nullptr;
}

// The floor services came or went. Acted on after the next frame, and only by the newest
// change: a presence that flips twice before that frame leaves the earlier callback idle.
void MacWindows::onServices() {
    const bool present = options_.floor.present();
    if (present == hasServices_) {
        return;
    }
    hasServices_ = present;
    const int generation = ++generation_;
    options_.frames.afterNextFrame([self = QPointer<MacWindows>(this), generation, present] {
        if (!self || self->generation_ != generation) {
            return;
        }
        if (present) {
            core::detach(self->restore(generation),
                         QStringLiteral("windows: reopening the symbol windows failed: "));
            return;
        }
        std::vector<std::int64_t> viewIds;
        for (const auto& [viewId, recordId] : self->recordOfView_) {
            viewIds.push_back(viewId);
        }
        core::detach(self->closeAll(std::move(viewIds)),
                     QStringLiteral("windows: closing the symbol windows failed: "));
    });
}

QCoro::Task<void> MacWindows::restore(int generation) {
    if (!records_) {
        co_return;
    }
    std::set<std::int64_t> open;
    for (const auto& [viewId, recordId] : recordOfView_) {
        open.insert(recordId);
    }
    const QPointer<MacWindows> self(this);
    const std::vector<WindowRecord> list = recordsToRestore(records_->records(), open);
    for (const WindowRecord& record : list) {
        if (generation_ != generation) {
            co_return;
        }
        // A refused window keeps its record; the next one is tried.
        co_await this->open(record, false);
        if (!self) {
            co_return;
        }
    }
}

QCoro::Task<bool> MacWindows::open(WindowRecord record, bool searchOnOpen) {
    QVariantMap arguments{{QStringLiteral("symbol"), record.symbol}};
    if (record.frame) {
        arguments.insert(QStringLiteral("frame"),
                         variantOf(WindowRecord::frameJson(*record.frame)));
    }
    if (record.screen) {
        arguments.insert(QStringLiteral("screen"),
                         variantOf(WindowRecord::screenJson(*record.screen)));
    }
    const QPointer<MacWindows> self(this);
    const QString method = QStringLiteral("open");
    const std::optional<QVariant> reply = co_await invoke(method, arguments);
    const std::optional<std::int64_t> viewId = reply ? integerOf(*reply) : std::nullopt;
    if (!self || !viewId) {
        co_return false;
    }
    if (hasServices_) {
        recordOfView_[*viewId] = record.id;
        SlotList next = slots_.value();
        next.push_back(std::make_shared<SymbolWindowSlot>(SymbolWindowSlot{
            .viewId = *viewId, .recordId = record.id, .searchOnOpen = searchOnOpen}));
        if (QObject* view = viewOf(*viewId)) {
            next.back()->view = view;
            next.back()->viewSeen = true;
        }
        slots_.publish(std::move(next));
    } else {
        // The services went while the host made the window: it goes at once, its record stays.
        const QString close = QStringLiteral("close");
        co_await invoke(close, viewIdMap(*viewId));
    }
    co_return true;
}

QCoro::Task<std::optional<QVariant>> MacWindows::invoke(QString method, QVariantMap arguments) {
    if (!channel_) {
        co_return std::nullopt;
    }
    const platform::MethodReply reply = co_await channel_->invoke(method, arguments);
    switch (reply.kind) {
        case platform::MethodReply::Kind::Value:
            co_return reply.value;
        case platform::MethodReply::Kind::Error:
            core::logDebug(QStringLiteral("plovermint/windows ") + method + QStringLiteral(": ") +
                           reply.code + QLatin1Char(' ') +
                           (reply.message.isNull() ? QStringLiteral("null") : reply.message));
            co_return std::nullopt;
        case platform::MethodReply::Kind::NotImplemented:
        case platform::MethodReply::Kind::NoHandler:
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

void MacWindows::onCall(const platform::MethodCall& call) {
    if (call.arguments.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap arguments = call.arguments.toMap();
    const std::optional<std::int64_t> viewId = integerOf(arguments.value(kViewId));
    if (!viewId) {
        return;
    }
    if (call.method == QLatin1String("keyChanged")) {
        keyView_.set(*viewId);
    } else if (call.method == QLatin1String("frameChanged")) {
        const auto mapped = recordOfView_.find(*viewId);
        if (mapped == recordOfView_.end() || !records_) {
            return;
        }
        const auto frame = WindowRecord::frameOf(arguments.value(QStringLiteral("frame")));
        const auto screen = WindowRecord::screenOf(arguments.value(QStringLiteral("screen")));
        records_->update(mapped->second, [&](const WindowRecord& record) {
            return record.copyWith({.frame = frame, .screen = screen});
        });
    } else if (call.method == QLatin1String("closed")) {
        // The user closed it: it is not reopened later.
        if (const auto mapped = recordOfView_.find(*viewId); mapped != recordOfView_.end()) {
            const std::int64_t recordId = mapped->second;
            recordOfView_.erase(mapped);
            if (records_) {
                records_->remove(recordId);
            }
        }
        drop({*viewId});
    }
}

QCoro::Task<void> MacWindows::closeAll(std::vector<std::int64_t> viewIds) {
    std::vector<std::int64_t> closing;
    for (const std::int64_t viewId : viewIds) {
        if (recordOfView_.erase(viewId) > 0) {
            closing.push_back(viewId);
        }
    }
    if (closing.empty()) {
        co_return;
    }
    drop(std::set<std::int64_t>(closing.begin(), closing.end()));
    const QPointer<MacWindows> self(this);
    // The views leave the tree first; the host destroys the windows a frame later.
    co_await options_.frames.nextFrame();
    for (const std::int64_t viewId : closing) {
        if (!self) {
            co_return;
        }
        const QString close = QStringLiteral("close");
        co_await invoke(close, viewIdMap(viewId));
    }
}

void MacWindows::drop(const std::set<std::int64_t>& viewIds) {
    const SlotList& current = slots_.value();
    if (std::none_of(current.begin(), current.end(),
                     [&](const SlotPtr& slot) { return viewIds.contains(slot->viewId); })) {
        return;
    }
    SlotList kept;
    for (const SlotPtr& slot : current) {
        if (!viewIds.contains(slot->viewId)) {
            kept.push_back(slot);
        }
    }
    slots_.publish(std::move(kept));
}

void MacWindows::didChangeMetrics() {
    std::set<std::int64_t> gone;
    bool attached = false;
    for (const SlotPtr& slot : slots_.value()) {
        QObject* view = viewOf(slot->viewId);
        if (!slot->viewSeen && view) {
            slot->view = view;
            slot->viewSeen = true;
            attached = true;
        } else if (slot->viewSeen && !view) {
            gone.insert(slot->viewId);
        }
    }
    if (!gone.empty()) {
        drop(gone);
    } else if (attached) {
        slots_.publish(slots_.value());
    }
}

QObject* MacWindows::viewOf(std::int64_t viewId) const {
    return registry_ ? registry_->view(viewId) : nullptr;
}

SymbolWindowSlot* MacWindows::slotOf(std::int64_t viewId) const {
    for (const SlotPtr& slot : slots_.value()) {
        if (slot->viewId == viewId) {
            return slot.get();
        }
    }
    return nullptr;
}

}  // namespace pm::app::mac
