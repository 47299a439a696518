#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUuid>

#include <memory>

namespace pm::app::auth {

// The AI assistant's kept chats, as signing out and deleting the account need them. The
// assistant installs its chat store here; until it does, there are no kept chats and both calls
// do nothing.
class AssistantChats {
  public:
    virtual ~AssistantChats() = default;
    // Deletes the signed-in trader's kept chats; nothing when signed out.
    virtual QCoro::Task<void> deleteSignedIn() = 0;
    // Forgets the open chats of that server and trader and deletes their kept file.
    virtual QCoro::Task<void> deleteKept(QString serverHost, QUuid userId) = 0;
    // Follows the signed-in trader from now on: when another trader signs in, the open chats of
    // the one before forget their conversation (their files stay).
    virtual void followAuth() = 0;

    // The installed store, or the placeholder.
    static AssistantChats& instance();
    // Makes `chats` the instance (none: back to the placeholder).
    static void install(std::unique_ptr<AssistantChats> chats);
};

}  // namespace pm::app::auth
