#pragma once

// Fake Gmail API v1 and Microsoft Graph mail endpoints on one 127.0.0.1
// server, answering in the services' documented shapes. Accounts are told
// apart by their bearer token, "token-" + the account's e-mail. Every call,
// batched or not, is recorded as "METHOD path?query" (Graph batch entries
// as their relative url; Graph calls without the "/v1.0" root).
//
// Gmail: labels, threads (from messages sharing a threadId), messages,
// drafts (searchable by rfc822msgid:), history, sendAs and watch; multipart batches of at most 100 parts
// answered in reverse order, each part carrying "Content-ID: <response-" + the request's Content-ID + ">";
// batchModify and batchDelete refuse more than 1000 ids.
//
// Graph: well-known folders, messages with $filter (conversationId, dates,
// isRead, flag), $search alone (with $filter or $orderby beside it the
// request is refused, as Graph does), paging by @odata.nextLink, $batch of
// at most 20 relative urls answered in reverse order, moves, deletions,
// permanentDelete, drafts, send and /subscriptions.

#include "platform/json/json.h"
#include "support/fake_http_server.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo::test {

struct FakeGmailAccount {
  QList<Json> labels;   // label resources
  QList<Json> messages; // message resources (full format), in thread order
  QList<Json> drafts;   // {"id", "message"}
  QList<Json> sendAs;
  // Attachment bytes by attachment id; an id not here answers its own text.
  QMap<QString, QByteArray> attachmentData;
  QSet<QString> failingThreads; // their batch parts answer 500
  bool failThreadList = false;
  bool failDraftList = false;
  bool failBatch = false; // every batch request answers 503
  // Every write (modify, trash, delete, send, drafts) answers this status
  // when set.
  std::optional<int> refuseWrites;
  bool failWatch = false;
  qint64 historyId = 1000;
  // History records ({"id", "messagesAdded", ...}), oldest first; the list
  // answers those after startHistoryId, 404 when failHistory is set.
  QList<Json> history;
  bool failHistory = false;
  // When set, a label's messagesTotal and messagesUnread count its messages
  // at each read, as Gmail's do; else they are the label resource's own.
  bool countedLabels = false;
};

struct FakeGraphAccount {
  // Folder resources by well-known name; the top-level listing gives those
  // named in topLevel.
  QMap<QString, Json> folders;
  QStringList topLevel;
  QList<Json> messages; // with "parentFolderId" a folder id
  QList<Json> subscriptions;
  QSet<QString> failingConversations; // their batch entries answer 500
  QSet<QString> refusedMessages;      // writes on them answer 403
  bool failList = false;
  int pageSize = 10;
  int nextId = 1;
};

class FakeMailProviders {
public:
  explicit FakeMailProviders(FakeHttpServer &server);

  QMap<QString, FakeGmailAccount> gmail;
  QMap<QString, FakeGraphAccount> graph;
  // Next links point at this origin instead of the fake itself.
  QString graphForeignLinkOrigin;
  // Asked first for every call, batched or not (the account's e-mail, the
  // method, the target below the host, the JSON body): a host that serves
  // more than the mailboxes (calendars) answers its own paths here.
  std::function<std::optional<FakeResponse>(const QString &, const QByteArray &, const QString &,
                                            const Json &)>
      extraCall;
  // The Prefer header of the Graph call being answered, batched or not (a
  // batch entry carries its own headers).
  QByteArray graphPrefer;
  // Every call, batched or not, in order.
  QStringList calls;
  // Parts (Gmail) or entries (Graph) of each batch request.
  std::vector<int> gmailBatchSizes;
  std::vector<int> graphBatchSizes;
  // Bodies of the writes, in order, keyed like calls.
  std::vector<std::pair<QString, Json>> writes;

  // A Gmail message of a thread with labels, a From and a Date.
  static Json gmailMessage(const QString &id, const QString &threadId, const QStringList &labelIds,
                           const QString &subject = QStringLiteral("Hello"), qint64 seconds = 1700000000);
  static Json gmailLabel(const QString &id, const QString &name,
                         const QString &type = QStringLiteral("user"));
  // A Graph message in a folder (by folder id) of a conversation.
  static Json graphMessage(const QString &id, const QString &conversationId, const QString &folderId,
                           bool isRead = true, bool flagged = false,
                           const QString &subject = QStringLiteral("Hello"),
                           const QString &received = QStringLiteral("2024-05-01T10:00:00Z"));
  // The standard folders, each with id "id-" + name; inbox, drafts,
  // sentitems, deleteditems, junkemail and archive listed at the top.
  static FakeGraphAccount graphMailbox();

  QStringList callsStartingWith(const QString &prefix) const;

  // Answers one request as the server's fallback does (for a host that
  // serves more than the mailboxes and hands them the rest).
  FakeResponse answer(const FakeRequest &request);

private:
  std::optional<QString> accountOf(const FakeRequest &request) const;
  // Gmail
  FakeResponse gmailCall(const QString &email, const QByteArray &method, const QString &target,
                         const Json &body);
  FakeResponse gmailBatch(const QString &email, const FakeRequest &request);
  Json gmailThread(const FakeGmailAccount &account, const QString &threadId) const;
  // Graph
  // The draft createReply, createReplyAll or createForward makes.
  Json answerDraft(const QString &email, FakeGraphAccount &account, const Json &answered,
                   const QString &action) const;
  FakeResponse graphCall(const QString &email, const QByteArray &method, const QString &target,
                         const Json &body);
  FakeResponse graphBatch(const QString &email, const FakeRequest &request);
  FakeResponse graphList(FakeGraphAccount &account, const QString &folderPath, const QString &target,
                         const std::optional<QString> &folderId);
  QString folderIdOf(const FakeGraphAccount &account, const QString &nameOrId) const;

  FakeHttpServer &server_;
};

} // namespace zarizo::test
