/*
 * Holds the metadata of a shared Slack file: its identity, type, visibility, links and previews in
 * several sizes. It is plain data without logic; the record macro at the end declares the code
 * that works on the members as a table-driven record.
 */
#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

// One file shared in a message, with its preview ladder, held as the service sent it.
struct SlackMessageFileEntity {
  // Each member is optional, so an absent value can be told from a zero size or a false flag;
  // check before reading.
  std::optional<QString> id;
  std::optional<qint64> created;
  std::optional<qint64> timestamp;
  std::optional<QString> name;
  std::optional<QString> title;
  std::optional<QString> mimetype;
  std::optional<QString> filetype;
  std::optional<QString> prettyType;
  std::optional<QString> user;
  std::optional<QString> userTeam;
  std::optional<bool> editable;
  std::optional<qint64> size;
  std::optional<QString> mode;
  std::optional<bool> isExternal;
  std::optional<bool> isPublic;
  std::optional<bool> publicUrlShared;
  std::optional<bool> displayAsBot;
  std::optional<QString> username;
  std::optional<QString> urlPrivate;
  std::optional<QString> urlPrivateDownload;
  std::optional<QString> mediaDisplayType;
  // The three smallest previews carry a link alone. From thumb_360 upward, and for thumb_video, a
  // width and a height go with the link.
  std::optional<QString> thumb_64;
  std::optional<QString> thumb_80;
  std::optional<QString> thumb_160;
  std::optional<QString> thumb_360;
  // Link, width and height are separate optionals, so having thumb_360 does not prove that its
  // dimensions are set.
  std::optional<qint64> thumb_360_w;
  std::optional<qint64> thumb_360_h;
  std::optional<QString> thumb_480;
  std::optional<qint64> thumb_480_w;
  std::optional<qint64> thumb_480_h;
  std::optional<QString> thumb_720;
  std::optional<qint64> thumb_720_w;
  std::optional<qint64> thumb_720_h;
  std::optional<QString> thumb_800;
  std::optional<qint64> thumb_800_w;
  std::optional<qint64> thumb_800_h;
  std::optional<QString> thumb_960;
  std::optional<qint64> thumb_960_w;
  std::optional<qint64> thumb_960_h;
  std::optional<QString> thumb_1024;
  std::optional<qint64> thumb_1024_w;
  std::optional<qint64> thumb_1024_h;
  std::optional<QString> thumb_video;
  std::optional<qint64> thumb_video_w;
  std::optional<qint64> thumb_video_h;
  std::optional<qint64> original_w;
  std::optional<qint64> original_h;
  std::optional<QString> thumbTiny;
  std::optional<QString> permalink;
  std::optional<QString> permalinkPublic;
  std::optional<bool> isStarred;
  std::optional<bool> hasRichPreview;
  std::optional<QString> fileAccess;

  ZARIZO_TABLE_RECORD(SlackMessageFileEntity)
};

} // namespace zarizo
