// What a screen reader finds in a shown calendar: the accessibility tree
// read from the calendar widget down, as an assistive tool reads it.
#include "components/calendar/interaction/pointer_fixture.h"

#include "components/calendar/render/timed_item_layer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPainter>

namespace zarizo::test {
namespace {

struct Node {
  QAccessibleInterface *iface;
  QAccessibleInterface *parent;
  QAccessible::Role role;
  QString name;
  QRect rect;
  bool onScreen;
};

void walk(QAccessibleInterface *iface, std::vector<Node> &out) {
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface *child = iface->child(i);
    if (!child)
      continue;
    const QAccessible::State state = child->state();
    out.push_back({child, iface, child->role(), child->text(QAccessible::Name), child->rect(),
                   !state.invisible && !state.offscreen});
    walk(child, out);
  }
}

class AccessibilityTreeTest : public PointerFixture {
protected:
  void SetUp() override {
    addTimed(mar(11, 9), mar(11, 10), "Standup");
    addAllDay(mar(12), mar(12), "Offsite");
  }
  std::vector<Node> tree() {
    std::vector<Node> nodes;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(calendar_.get());
    EXPECT_NE(root, nullptr);
    if (root)
      walk(root, nodes);
    return nodes;
  }
  // The nodes on screen with this name.
  std::vector<Node> shown(const std::vector<Node> &nodes, const QString &name) {
    std::vector<Node> out;
    for (const Node &n : nodes)
      if (n.name == name && n.onScreen)
        out.push_back(n);
    return out;
  }
  const Node *find(const std::vector<Node> &nodes, const QString &name) {
    for (const Node &n : nodes)
      if (n.name == name)
        return &n;
    return nullptr;
  }
  // Where the page draws an appointment, on the screen.
  QRect drawn(const char *subject) {
    for (const ItemPlacement *v : page().itemLayout().views())
      if (v->appointment && v->rect && v->appointment->subject == QLatin1String(subject)) {
        const QRect r = toWindow(*v->rect);
        return QRect(page().itemLayer()->mapToGlobal(r.topLeft()), r.size());
      }
    return QRect();
  }
};

TEST_F(AccessibilityTreeTest, AWeekPublishesItsDaysSlotsAndAppointments) {
  start(CalendarView::week, mar(10, 8)); // 08:00 at the top
  const std::vector<Node> nodes = tree();
  // The page names its week; the neighbours are there, off the screen.
  ASSERT_EQ(shown(nodes, QStringLiteral("10 March 2025 to 16 March 2025")).size(), 1u);
  const Node *next = find(nodes, QStringLiteral("17 March 2025 to 23 March 2025"));
  ASSERT_NE(next, nullptr);
  const std::vector<Node> standup = shown(nodes, QStringLiteral("Standup 09 00 AM - 10 00 AM 11/March/2025"));
  ASSERT_EQ(standup.size(), 1u);
  EXPECT_EQ(standup[0].role, QAccessible::ListItem);
  EXPECT_EQ(standup[0].rect, drawn("Standup"));
  // Over its slot: a reader's point lands on the appointment.
  EXPECT_EQ(standup[0].parent->childAt(standup[0].rect.center().x(), standup[0].rect.center().y()),
            standup[0].iface);
  const std::vector<Node> offsite = shown(nodes, QStringLiteral("Offsite All day"));
  ASSERT_EQ(offsite.size(), 1u);
  EXPECT_EQ(offsite[0].role, QAccessible::ListItem);
  const std::vector<Node> tuesday = shown(nodes, QStringLiteral("T 11 March 2025"));
  ASSERT_EQ(tuesday.size(), 1u);
  EXPECT_EQ(tuesday[0].role, QAccessible::ColumnHeader);
  // Slots in view are on screen; the night hours scrolled above are not.
  EXPECT_EQ(shown(nodes, QStringLiteral("9 AM, 11 March 2025")).size(), 1u);
  const Node *night = find(nodes, QStringLiteral("1 AM, 11 March 2025"));
  ASSERT_NE(night, nullptr);
  EXPECT_FALSE(night->onScreen);
  EXPECT_EQ(night->role, QAccessible::Cell);
}

TEST_F(AccessibilityTreeTest, TheEntriesFollowAMoveAndTheScreensTiles) {
  start(CalendarView::week, mar(10, 8));
  struct Tile : AppointmentTile {
    void paint(QPainter &p, const QRectF &r) const override { p.fillRect(r, Qt::blue); }
  };
  CalendarParameters parameters = calendar_->parameters();
  parameters.appointmentBuilder = [](const AppointmentBuildInfo &) { return std::make_unique<Tile>(); };
  calendar_->setParameters(parameters);
  const QString standup = QStringLiteral("Standup 09 00 AM - 10 00 AM 11/March/2025");
  // Painted by a screen's tile, the appointment is still read.
  EXPECT_EQ(shown(tree(), standup).size(), 1u);
  calendar_->forward();
  const std::vector<Node> nodes = tree();
  EXPECT_EQ(shown(nodes, QStringLiteral("17 March 2025 to 23 March 2025")).size(), 1u);
  EXPECT_TRUE(shown(nodes, standup).empty());
  calendar_->backward();
  EXPECT_EQ(shown(tree(), standup).size(), 1u);
}

TEST_F(AccessibilityTreeTest, AMonthPublishesItsCellsAndAppointments) {
  start(CalendarView::month, mar(12));
  const std::vector<Node> nodes = tree();
  EXPECT_EQ(shown(nodes, QStringLiteral("March 2025")).size(), 1u);
  const std::vector<Node> cell = shown(nodes, QStringLiteral("Tue, 11 March 2025"));
  ASSERT_EQ(cell.size(), 1u);
  EXPECT_EQ(cell[0].role, QAccessible::Cell);
  EXPECT_EQ(shown(nodes, QStringLiteral("Standup 09 00 AM - 10 00 AM 11/March/2025")).size(), 1u);
  EXPECT_EQ(shown(nodes, QStringLiteral("T")).size(), 2u); // the weekday headers over Tuesday and Thursday
}

TEST_F(AccessibilityTreeTest, TheHeaderReadsThePeriodAndItsPressIsAHeaderTap) {
  start(CalendarView::week, mar(12));
  EXPECT_EQ(calendar_->header().height(), 0); // it takes no room
  const std::vector<Node> nodes = tree();
  const Node *header = find(nodes, QStringLiteral("March 2025"));
  ASSERT_NE(header, nullptr);
  // The text inside is the button's own: read once.
  EXPECT_EQ(header->iface->childCount(), 0);
  EXPECT_EQ(header->role, QAccessible::Button);
  ASSERT_NE(header->iface->actionInterface(), nullptr);
  header->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(taps_.size(), 1u);
  EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::header);
  EXPECT_EQ(taps_[0].date, mar(10)); // the first visible day
  EXPECT_FALSE(taps_[0].appointments.has_value());
  // A month's header has no text; its tap reports the month's first day.
  calendar_->setView(CalendarView::month);
  EXPECT_EQ(calendar_->header().text(), QString());
  calendar_->header().tap();
  ASSERT_EQ(taps_.size(), 2u);
  EXPECT_EQ(taps_[1].date, mar(1));
}

} // namespace
} // namespace zarizo::test
