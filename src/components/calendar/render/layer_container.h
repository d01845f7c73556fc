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

// A widget whose painted content a screen reader learns from labelled
// rectangles (logical units, in the widget's own coordinates): each entry is
// an accessible child of the widget's node. The entries are made only when
// a reader asks for them, and again after invalidate().
class AccessibleEntrySource {
public:
  using EntrySource = std::function<std::vector<SemanticsEntry>()>;
  virtual ~AccessibleEntrySource() = default;

  const std::vector<SemanticsEntry> &accessibleEntries() const;
  void setAccessibleEntrySource(EntrySource source) {
    source_ = std::move(source);
    stale_ = true;
  }

protected:
  // The content changed: the entries are made again when next read, and
  // an active reader is told.
  void invalidateAccessibleEntries(QObject *self);

private:
  EntrySource source_;
  mutable std::vector<SemanticsEntry> entries_;
  mutable bool stale_ = true;
};

// Stacks one page's layers in a fixed order and publishes the accessibility
// entries of its layers as children of its own accessible node. Day-type and
// timeline pages: selection, grid, overlay selection, appointments, current
// time. Month pages put the grid at the bottom, under the selection, so the
// cells' own fills do not hide the selected cell.
class LayerContainer : public QWidget, public AccessibleEntrySource {
  Q_OBJECT
public:
  explicit LayerContainer(QWidget *parent = nullptr);

  // Month pages order grid and selection the other way round.
  void setMonthOrder(bool month);
  // Adds a layer at its role's place (above earlier layers of the same
  // role); it fills the container.
  void addLayer(LayerRole role, QWidget *layer, EntrySource entries = {});
  const std::vector<QWidget *> &layers() const { return layers_; }

  // The entries of every layer, in layer order, are the container's
  // accessible entries; collected again after the layers changed.
  void updateAccessibleEntries();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void restack();

  bool month_ = false;
  std::vector<QWidget *> layers_;
  std::vector<LayerRole> roles_;
  std::vector<EntrySource> sources_;
};

// Installs the accessible interface of every AccessibleEntrySource widget
// (once per process).
void installCalendarAccessibility();

} // namespace zarizo
