#include "shell/main_screen/update_required_overlay.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/external_launch.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/realtime_channel.h"
#include "platform/backend/realtime_client.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zarizo {

namespace {
const char *kUpdateRowId = "update";

// The card's look: white on the light theme, the surface on the dark one.
class UpdateCard : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::background());
    p.drawRoundedRect(QRectF(rect()), zoomed(12), zoomed(12));
  }
};
} // namespace

UpdateEntity updateEntityOfRow(const BackendJson &row) {
  if (!row.is_object() || row.value("id", BackendJson()) != kUpdateRowId)
    return {};
  BackendJson value = row.value("json_value", BackendJson::object());
  if (value.is_string())
    value = backend_json::parse(QByteArray::fromStdString(value.get<std::string>())).value_or(BackendJson());
  if (!value.is_object())
    return {};
  try {
    return UpdateEntity::fromJson(value);
  } catch (...) {
    return {};
  }
}

bool isUpdateRequired(const UpdateEntity &update, const QString &buildNumber) {
  bool ok = false;
  const qint64 build = buildNumber.trimmed().toLongLong(&ok);
  return ok && update.macosMinimumBuild && build < *update.macosMinimumBuild;
}

UpdateRequiredOverlay::UpdateRequiredOverlay(QString buildNumber, QWidget *parent)
    : QWidget(parent), buildNumber_(std::move(buildNumber)) {
  setObjectName(QStringLiteral("updateRequiredOverlay"));
  card_ = new UpdateCard(this);
  auto *column = new QVBoxLayout(card_);
  column->setContentsMargins(zoomedPx(16), zoomedPx(24), zoomedPx(16), zoomedPx(24));
  column->setSpacing(0);
  auto *title = new QLabel(QStringLiteral("Update Required"), card_);
  title->setFont(ThemeContext::titleMedium().textBold().toFont(font()));
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addSpacing(zoomedPx(12));
  auto *text =
      new QLabel(QStringLiteral("This version is no longer supported. Please update to continue."), card_);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(zoomedPx(16));
  ZarizoButtonStyle style;
  style.height = 36;
  style.backgroundColor = ThemeContext::primary();
  style.borderRadius = CornerRadii::circular(8);
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, card_);
  auto *label = new QLabel(QStringLiteral("Update"));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
  label->setPalette(pal);
  button_->setChild(label);
  button_->setOnTap([this] {
    // Only the announced https page opens; the download is the user's.
    if (const std::optional<QUrl> link = requiredUpdateLink(update_, buildNumber_.toLongLong())) {
      opened_ = link;
      Utils::launchUrlExternal(link->toString());
    }
  });
  column->addWidget(button_);
  hide();
}

std::optional<QUrl> UpdateRequiredOverlay::downloadLink() const {
  if (!update_.macosLink)
    return std::nullopt;
  const QUrl link(*update_.macosLink, QUrl::StrictMode);
  if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty())
    return std::nullopt;
  return link;
}

UpdateRequiredOverlay::~UpdateRequiredOverlay() {
  if (channel_)
    if (BackendClient *client = BackendClient::instance())
      client->realtime().removeChannel(channel_);
}

void UpdateRequiredOverlay::watchBackend() {
  BackendClient *client = BackendClient::instance();
  // Signed out nothing leaves the machine: the signed-in container's screen
  // is the one that watches.
  if (!client || channel_ || !client->auth().currentSession())
    return;
  QPointer<UpdateRequiredOverlay> self(this);
  channel_ = client->channel(QStringLiteral("global_config_update"));
  channel_->onPostgresChanges(PostgresChangeEvent::all, QStringLiteral("public"),
                              QStringLiteral("global_config"), std::nullopt,
                              [self](const PostgresChangePayload &change) {
                                if (!self)
                                  return;
                                if (change.eventType == PostgresChangeEvent::remove) {
                                  if (change.oldRecord.value("id", BackendJson()) == kUpdateRowId)
                                    self->applyRow(BackendJson::object());
                                  return;
                                }
                                if (change.newRecord.value("id", BackendJson()) == kUpdateRowId)
                                  self->applyRow(change.newRecord);
                              });
  channel_->subscribe();
  QueryBuilder query = client->from(QStringLiteral("global_config"));
  query.select().eq(QStringLiteral("id"), QString::fromLatin1(kUpdateRowId));
  [](QueryBuilder query, QPointer<UpdateRequiredOverlay> self) -> QCoro::Task<void> {
    const BackendResult<BackendJson> rows = co_await query.execute();
    // A failed read leaves the layer as it is (hidden at start).
    if (!self || !rows || !rows.value().is_array())
      co_return;
    for (const BackendJson &row : rows.value())
      if (row.value("id", BackendJson()) == kUpdateRowId)
        self->applyRow(row);
  }(std::move(query), self);
}

void UpdateRequiredOverlay::applyRow(const BackendJson &row) {
  update_ = updateEntityOfRow(row);
  required_ = isUpdateRequired(update_, buildNumber_);
  setVisible(required_);
  if (required_) {
    raise();
    layoutCard();
  }
}

void UpdateRequiredOverlay::layoutCard() {
  const int width = std::min(this->width() - zoomedPx(72), zoomedPx(320));
  card_->setFixedWidth(std::max(0, width));
  card_->adjustSize();
  card_->move((this->width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void UpdateRequiredOverlay::resizeEvent(QResizeEvent *) {
  layoutCard();
}

void UpdateRequiredOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 127));
}

} // namespace zarizo

#include "moc_update_required_overlay.cpp"
