#pragma once

#include "features/mail/domain/gmail_message.h"
#include "platform/mime/mime_message.h"

namespace zarizo::GmailHelper {

// The Gmail message-part tree of a MIME message, as Gmail would list the
// sent mail: headers unchanged, content in standard Base64, file names
// decoded. Never fails on content: text that cannot be read falls back to
// the bytes, bytes that cannot be read to no content.
GmailMessagePart gmailPayloadFromMimeMessage(const MimeMessage &message);

} // namespace zarizo::GmailHelper
