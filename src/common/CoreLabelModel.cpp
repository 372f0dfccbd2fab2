/*
 * Builds picture records for CoreLabel and sorts a copy of them by character position, so pictures
 * can be inserted in index order.
 */
#include "common/CoreLabelModel.h"

#include <algorithm>

CoreLabelModel CoreLabelModel::labelModelWithAttachment(const Attachment& attachment, qsizetype index) {
  CoreLabelModel model;
  model.attrString = attachment;
  model.index = index;
  return model;
}

QList<CoreLabelModel> CoreLabelModel::sortLabelModels(QList<CoreLabelModel> models) {
  std::sort(models.begin(), models.end(), [](const CoreLabelModel& a, const CoreLabelModel& b) { return a.index < b.index; });
  return models;
}
