#pragma once

#include "features/common/domain/connection_entity.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/domain/mail_entity.h"
#include "platform/mime/mime_message.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

struct OAuthEntity;
struct MailSignatureEntity;

// The compose window's rules, apart from its widgets.

// Outside HTML made safe for the editor page: the sanitizer's rules, with the
// signature element's id and pictures' file names kept (escaped as every
// attribute is).
QString editorSafeHtml(const QString &html);

inline constexpr const char *signatureElementId = "zarizo_signature";
inline constexpr const char *discardedToast = "Draft discarded";

// "<br><br>" and the signature's element, or nothing when `number` names
// no saved signature.
std::optional<QString> signatureBlock(const QList<MailSignatureEntity> &signatures,
                                      std::optional<int> number);

// The body the editor starts with: the signature block before the body
// unless the body has its signature element already, then every inline
// picture with known bytes in place of its "cid:" reference.
QString composeInitialHtml(const QString &bodyHtml, const std::optional<QString> &signature,
                           const std::vector<MailComposeFile> &inlineImages);

// Whether the body as the editor reports it differs from the one it started
// with, blanks left out. A blank report means an untouched body.
bool bodyDiffers(const std::optional<QString> &reported, const QString &initialHtml);

// The sending account: the given one's address and name with the type of
// the connected account of that address, else the first account, else the
// placeholder address; google when no account tells.
MailUserEntity resolveSender(const std::optional<MailComposeUser> &given, const QList<OAuthEntity> &accounts,
                             const MailComposeUser &placeholder);

// Contact suggestions for the typed text: contacts whose address (else
// name) holds it, case-sensitive, by the earliest position of the text in
// either; equal positions keep the contacts' order. At most `limit`.
QList<MailUserEntity> rankSuggestions(const QList<ConnectionEntity> &contacts, const QString &typed,
                                      int limit = 5);

// Whether a typed recipient can be an address: one "@" with a local part
// before it and a dotted domain after it, no spaces or brackets.
bool isMailAddress(const QString &text);

// Whether typed recipient text is whole where it stands: not inside a
// quoted name ("Doe, John") nor inside an address's angle brackets.
bool recipientTextIsWhole(const QString &text);

// The recipients a typed or pasted text names, read as an RFC 5322 address
// list ("Jane Roe <jane@x.example>", "\"Doe, John\" <j@x.example>, b@y.io").
// Text that is not such a list stays one recipient, as typed, with no name.
QList<MailUserEntity> typedRecipients(const QString &text);

enum class ComposeFocus { none, to, cc, bcc, subject, body };

// Where Tab (or Shift+Tab) moves from a header field; nullopt for the body
// and none, which the page reports itself.
std::optional<ComposeFocus> tabTarget(ComposeFocus from, bool shift, bool ccShown, bool bccShown);

// The body's pictures made into inline parts: a data: picture that is one
// of the inline images already points at that image's cid; any other
// becomes a new inline image (its type read from its bytes). The body comes
// back as HTML with non-breaking spaces as characters.
struct ComposeBody {
  QString html;
  std::vector<MailComposeFile> newInlineImages;
};
ComposeBody convertBodyImages(const QString &html, const std::vector<MailComposeFile> &inlineImages,
                              const std::function<QString()> &newId);

// The outgoing message of the window's content; files without bytes are
// left out (the caller refuses to send while any is missing).
mime::OutgoingMail outgoingMail(const MailUserEntity &from, const QList<MailUserEntity> &to,
                                const QList<MailUserEntity> &cc, const QList<MailUserEntity> &bcc,
                                const QString &subject, const QString &bodyHtml,
                                const std::vector<MailComposeFile> &attachments,
                                const std::vector<MailComposeFile> &inlineImages);

// The title of a draft in the banner.
QString draftBannerTitle(const MailEntity &draft);

// The media type of a file: by its content first, else by its name; empty
// when neither tells.
QString mediaTypeOf(const QString &name, const QByteArray &bytes);

// The panel's size in a window of `size`.
QSize composePanelSize(QSize window);

} // namespace zarizo
