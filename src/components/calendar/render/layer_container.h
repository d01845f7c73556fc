#pragma once

#include "components/calendar/model/calendar_semantics.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace zarizo {

// What a layer is to its page; the role, not the order of adding, decides
// where it lies in the pile.
enum class LayerRole {
  selection,        // the selected cell, under the grid in time-based pages
  grid,             // slot or month grid
  overlaySelection, // transparent selection above the grid (day-type pages)
  appointments,
  currentTime,
};

// Stacks one page's layers in a fixed order and publishes the accessibility
// entries of its layers as children of its own accessible node. Day-type and
// timeline pages: selection, grid, overlay selection, appointments, current
// time. Month pages put the grid at the bottom, under the selection, so the
// cells' own fills do not hide the selected cell.
class LayerContainer : public QWidget {
  Q_OBJECT
public:
  using EntrySource = std::function<std::vector<SemanticsEntry>()>;

  explicit LayerContainer(QWidget *parent = nullptr);

  // Month pages order grid and selection the other way round.
  void setMonthOrder(bool month);
  // Adds a layer at its role's place (above earlier layers of the same
  // role); it fills the container.
  void addLayer(LayerRole role, QWidget *layer, EntrySource entries = {});
  const std::vector<QWidget *> &layers() const { return layers_; }

  // The entries of every layer, in layer order.
  const std::vector<SemanticsEntry> &accessibleEntries() const { return entries_; }
  // Collects the entries again (after the layers changed).
  void updateAccessibleEntries();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void restack();

  bool month_ = false;
  std::vector<QWidget *> layers_;
  std::vector<LayerRole> roles_;
  std::vector<EntrySource> sources_;
  std::vector<SemanticsEntry> entries_;
};

// Installs the accessible interface of LayerContainer (once per process).
void installCalendarAccessibility();

} // namespace zarizo
