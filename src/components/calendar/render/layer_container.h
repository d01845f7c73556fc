#pragma once

#include "components/calendar/model/calendar_semantics.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

// Stacks one page's layers in their fixed order (grid, appointments, all-day
// panel, selection, current time, resize shadow: the order they are added
// in) and publishes the accessibility entries of its layers as children of
// its own accessible node.
class LayerContainer : public QWidget {
  Q_OBJECT
public:
  using EntrySource = std::function<std::vector<SemanticsEntry>()>;

  explicit LayerContainer(QWidget *parent = nullptr);

  // Adds a layer above the ones added before; it fills the container.
  void addLayer(QWidget *layer, EntrySource entries = {});
  const std::vector<QWidget *> &layers() const { return layers_; }

  // The entries of every layer, in layer order.
  const std::vector<SemanticsEntry> &accessibleEntries() const { return entries_; }
  // Collects the entries again (after the layers changed).
  void updateAccessibleEntries();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  std::vector<QWidget *> layers_;
  std::vector<EntrySource> sources_;
  std::vector<SemanticsEntry> entries_;
};

// Installs the accessible interface of LayerContainer (once per process).
void installCalendarAccessibility();

} // namespace zarizo
