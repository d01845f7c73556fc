#pragma once

// The location input of both event editors: every change of the text asks
// the place text search for up to three places and offers their names.

#include "components/controls/suggestion_field/suggestion_field.h"
#include "config/core/environment.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

namespace PlacesSearch {
inline constexpr const char *defaultHost = "https://places.googleapis.com";
inline constexpr const char *path = "/v1/places:searchText";
inline constexpr const char *fieldMask = "places.displayName,places.formattedAddress";
// The request body for text t.
QByteArray body(const QString &text, const QString &languageCode);
// The place names of an answer body, in order; none for anything that is
// not a JSON object with a "places" array.
std::optional<QStringList> namesOf(const QByteArray &answer);
// Sends the search; none on any failure, and without sending when the key
// is empty.
QCoro::Task<std::optional<QStringList>> search(QNetworkAccessManager *network, Environment env, QString text);
} // namespace PlacesSearch

class LocationSearchField : public QWidget {
  Q_OBJECT
public:
  struct Options {
    bool enabled = true;
    std::optional<QString> initialValue;
    bool isLarge = false;
    std::function<void(const QString &)> onChanged;
    std::optional<QPointF> offset;
    std::optional<TextStyle> searchStyle;
    // The configuration the search reads; the application's asset by default.
    std::function<Environment()> environment;
  };
  explicit LocationSearchField(Options options, QWidget *parent = nullptr);

  SuggestionField *suggestionField() const { return field_; }
  QCoro::Task<QList<SuggestionFieldEntry>> onSearchTextChanged(QString text);

private:
  Options options_;
  SuggestionField *field_ = nullptr;
  QNetworkAccessManager *network_ = nullptr;
};

} // namespace zarizo
