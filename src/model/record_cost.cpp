/*
 * Adds up the heap blocks a decoded record owns, leaving out the record's own size, which the
 * caller must count.
 */
#include "model/record_cost.h"

namespace model {

std::size_t HeapBytes(const TuneEvent& e) {
  std::size_t bytes = HeapBytes(e.ID) + HeapBytes(e.AssetId) + HeapBytes(e.EventTitle) + HeapBytes(e.Decision) +
                      HeapBytes(e.EventType) + HeapBytes(e.Severity);
  // Capacity, not size, is charged: spare slots take memory too, and texts inside unused slots
  // hold none.
  bytes += BlockBytes(e.Metrics.capacity() * sizeof(Metric));
  for (const Metric& m : e.Metrics) bytes += HeapBytes(m.MetricKey);
  bytes += BlockBytes(e.AttackTypes.capacity() * sizeof(std::string));
  for (const std::string& a : e.AttackTypes) bytes += HeapBytes(a);
  return bytes;
}

std::size_t HeapBytes(const Statistics& s) {
  return HeapBytes(s.AssetId) + HeapBytes(s.Status) + HeapBytes(s.ElapsedTime) + HeapBytes(s.ReadinessDP) +
         HeapBytes(s.RecommendationDP);
}

}  // namespace model
