/*
 * Turns the text typed into the location input into place suggestions. The suggestion field's
 * search callback runs onSearchTextChanged, which first hands the raw text to onChanged, then
 * loads the environment and awaits PlacesSearch::search. That posts the request and has namesOf
 * reduce the answer to names, which come back as suggestion entries. Selecting an entry sends its
 * name through the same onChanged, so the owner receives typed and picked text alike. A failed
 * search ends as an empty suggestion list.
 */
#include "features/calendar/presentation/event_editor/location_search_field.h"

#include "config/theme/theme_context.h"
#include "platform/json/json.h"

#include <QCoroNetworkReply>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVBoxLayout>

#include <memory>

namespace zarizo {

QByteArray PlacesSearch::body(const QString &text, const QString &languageCode) {
  Json b = Json::object();
  b["textQuery"] = text.toStdString();
  b["maxResultCount"] = 3;
  b["languageCode"] = languageCode.toStdString();
  return QByteArray::fromStdString(b.dump());
}

// An empty list means the answer was well formed but held no usable name, while nullopt means it
// could not be read. Malformed entries are skipped one by one, so a bad place does not cost the
// others.
std::optional<QStringList> PlacesSearch::namesOf(const QByteArray &answer) {
  auto parsed = json::tryParse(answer);
  if (!parsed || !parsed->is_object())
    return std::nullopt;
  auto places = parsed->find("places");
  if (places == parsed->end() || !places->is_array())
    return std::nullopt;
  QStringList names;
  for (const Json &place : *places) {
    if (!place.is_object())
      continue;
    auto name = place.find("displayName");
    if (name == place.end() || !name->is_object())
      continue;
    auto text = name->find("text");
    if (text != name->end() && text->is_string())
      names.append(QString::fromStdString(text->get<std::string>()));
    // Counts the names kept, not the places read: if the first place has no name, the fourth can
    // still be the third result.
    if (names.size() == 3)
      break;
  }
  return names;
}

QCoro::Task<std::optional<QStringList>> PlacesSearch::search(QNetworkAccessManager *network, Environment env,
                                                             QString text) {
  // The key is a deployment value: without one nothing is sent.
  if (env.googleAPiWeb.isEmpty() || !network)
    co_return std::nullopt;
  QString host = env.placesApiUrl.value_or(QString::fromLatin1(defaultHost));
  // The path begins with a slash, so a configured host ending in one or more slashes is trimmed to
  // avoid a doubled separator.
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  const QUrl url(host + QString::fromLatin1(path));
  if (!url.isValid())
    co_return std::nullopt;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader("X-Goog-Api-Key", env.googleAPiWeb.toUtf8());
  request.setRawHeader("X-Goog-FieldMask", fieldMask);
  request.setTransferTimeout(15'000);
  QPointer<QNetworkAccessManager> guard(network);
  // Only the part of the locale name before the underscore is sent as the language: "de_DE" gives
  // "de".
  QNetworkReply *reply = network->post(request, body(text, QLocale().name().section(QLatin1Char('_'), 0, 0)));
  // Releases the reply on each co_return below. It uses deleteLater because the coroutine may be
  // resumed from one of the reply's own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  co_await reply;
  if (reply->error() != QNetworkReply::NoError)
    co_return std::nullopt;
  co_return namesOf(reply->readAll());
}

LocationSearchField::LocationSearchField(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  network_ = new QNetworkAccessManager(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SuggestionField::Options o;
  o.enabled = options_.enabled;
  if (options_.initialValue && !options_.initialValue->isEmpty())
    o.initialValue = SuggestionFieldEntry{*options_.initialValue, *options_.initialValue, {}};
  o.offset = options_.offset.value_or(options_.isLarge ? QPointF(0, 52) : QPointF(0, 40));
  QPointer<LocationSearchField> self(this);
  o.search = [self](QString text) -> QCoro::Task<QList<SuggestionFieldEntry>> {
    if (!self)
      co_return QList<SuggestionFieldEntry>{};
    co_return co_await self->onSearchTextChanged(text);
  };
  o.onSelected = [self](const SuggestionFieldEntry &entry) {
    if (self && self->options_.onChanged)
      self->options_.onChanged(entry.searchKey);
  };
  TextStyle style = options_.searchStyle.value_or(options_.isLarge ? ThemeContext::titleSmall()
                                                                   : ThemeContext::bodyMedium());
  // A style passed in by the caller keeps its color; only the default styles are dimmed.
  if (!options_.searchStyle)
    style.color = ThemeContext::outlineVariant();
  o.textStyle = style;
  o.decoration.radius = 6;
  o.decoration.shadow = true;
  o.hintText = QStringLiteral("Location");
  field_ = new SuggestionField(std::move(o), this);
  field_->setObjectName(QStringLiteral("locationField"));
  layout->addWidget(field_);
}

QCoro::Task<QList<SuggestionFieldEntry>> LocationSearchField::onSearchTextChanged(QString text) {
  // Reported before the early returns, so clearing the field or failing to load the environment
  // still updates the owner's text.
  if (options_.onChanged)
    options_.onChanged(text);
  if (text.isEmpty())
    co_return QList<SuggestionFieldEntry>{};
  Environment env;
  try {
    env = options_.environment ? options_.environment() : Environment::load();
  } catch (const std::exception &) {
    co_return QList<SuggestionFieldEntry>{};
  }
  QPointer<LocationSearchField> self(this);
  const std::optional<QStringList> names = co_await PlacesSearch::search(network_, env, text);
  QList<SuggestionFieldEntry> out;
  // The widget can be destroyed during the wait, in which case the result is dropped.
  if (!self || !names)
    co_return out;
  for (const QString &name : *names) {
    SuggestionFieldEntry e;
    e.searchKey = name;
    e.value = name;
    out.append(e);
  }
  co_return out;
}

} // namespace zarizo

#include "moc_location_search_field.cpp"
