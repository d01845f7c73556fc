#pragma once

#include "features/mail/domain/mail_entity.h"

#include <QString>

#include <functional>

namespace zarizo {

struct OutgoingBody {
  // The HTML part's text: the editor's document serialized, so text the user
  // typed as "&lt;b&gt;" stays text.
  QString html;
  // Images pasted into the body, each now referenced by "cid:" (with bytes).
  QList<MailFileEntity> newInlineImages;
};

// Turns the data: images of the editor's HTML into cid: references. An image
// that is one of knownInlineImages (the pictures of the mail answered) keeps
// that image's cid; any other becomes a new inline image, so the same
// picture pasted twice is sent twice. newId makes the UUIDs.
OutgoingBody prepareOutgoingBody(const QString &editorHtml, const QList<MailFileEntity> &knownInlineImages,
                                 const std::function<QString()> &newId = {});

} // namespace zarizo
