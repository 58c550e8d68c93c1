// The lenient YAML reader of the service's answers: the document becomes a
// node tree, and walkers take the records' fields out of it.
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <exception>
#include <optional>
#include <sstream>
#include <string>

#include "model/decode_paths.h"
#include "text/integer.h"
#include "text/visible.h"

namespace model::decoding {
namespace {

const char* KindName(const YAML::Node& n) {
  switch (n.Type()) {
    case YAML::NodeType::Map: return "a mapping";
    case YAML::NodeType::Sequence: return "a list";
    case YAML::NodeType::Scalar: return "a scalar";
    default: return "nothing";
  }
}

// Collects the first failure; the walkers stop looking once it is set.
struct Decoder {
  std::optional<errors::Error> failure;

  bool Fail(std::string_view key, const YAML::Node& n, std::string_view want) {
    if (!failure) {
      const YAML::Mark m = n.Mark();
      failure = errors::Errorf("line {}: \"{}\": cannot decode {} into {}", m.line + 1, key, KindName(n), want);
    }
    return false;
  }

  bool Text(std::string_view key, const YAML::Node& n, std::string& out) {
    if (n.IsNull()) return true;
    if (!n.IsScalar()) return Fail(key, n, "a text");
    out = n.Scalar();
    return true;
  }

  bool Int(std::string_view key, const YAML::Node& n, int64_t& out) {
    if (n.IsNull()) return true;
    // A quoted or explicitly tagged scalar is a text, not a number.
    if (!n.IsScalar() || (n.Tag() != "?" && n.Tag() != "tag:yaml.org,2002:int")) return Fail(key, n, "an integer");
    const auto value = text::ParseInt(n.Scalar(), text::IntSyntax::answer);
    if (!value) return Fail(key, n, "an integer");
    out = *value;
    return true;
  }

  // Calls field(key, value) for every entry of a mapping; null is an empty
  // mapping, anything else the wrong kind.
  template <typename F>
  bool Fields(std::string_view what, const YAML::Node& n, F&& field) {
    if (n.IsNull()) return true;
    if (!n.IsMap()) return Fail(what, n, "a mapping");
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      if (!field(it->first.Scalar(), it->second)) return false;
    }
    return true;
  }

  template <typename T, typename F>
  bool List(std::string_view key, const YAML::Node& n, std::vector<T>& out, F&& element) {
    if (n.IsNull()) return true;
    if (!n.IsSequence()) return Fail(key, n, "a list");
    out.clear();
    out.reserve(n.size());
    for (auto it = n.begin(); it != n.end(); ++it) {
      out.emplace_back();
      if (!element(*it, out.back())) return false;
    }
    return true;
  }

  bool Statistics(const YAML::Node& n, model::Statistics& s) {
    return Fields("statistics", n, [&](const std::string& k, const YAML::Node& v) {
      if (k == "assetid") return Text(k, v, s.AssetId);
      if (k == "status") return Text(k, v, s.Status);
      if (k == "elapsedtime") return Text(k, v, s.ElapsedTime);
      if (k == "totalRequests") return Int(k, v, s.TotalRequests);
      if (k == "criticalRequests") return Int(k, v, s.CriticalRequests);
      if (k == "highRequests") return Int(k, v, s.HighRequests);
      if (k == "uniqueUrls") return Int(k, v, s.UniqueURLs);
      if (k == "uniqueSources") return Int(k, v, s.UniqueSources);
      if (k == "startupTime") return Int(k, v, s.StartupTimeUnix);
      if (k == "legitimateRequests") return Int(k, v, s.LegitRequests);
      if (k == "maliciousRequests") return Int(k, v, s.MalicRequests);
      if (k == "readinessDisplayName") return Text(k, v, s.ReadinessDP);
      if (k == "recommendationDisplayName") return Text(k, v, s.RecommendationDP);
      return true;
    });
  }

  bool Metric(const YAML::Node& n, model::Metric& m) {
    return Fields("metrics", n, [&](const std::string& k, const YAML::Node& v) {
      if (k == "metric") return Text(k, v, m.MetricKey);
      if (k == "count") return Int(k, v, m.Count);
      return true;
    });
  }

  bool Event(const YAML::Node& n, TuneEvent& e) {
    return Fields("tuningEvents", n, [&](const std::string& k, const YAML::Node& v) {
      if (k == "id") return Text(k, v, e.ID);
      if (k == "displayid") return Int(k, v, e.DisplayID);
      if (k == "assetid") return Text(k, v, e.AssetId);
      if (k == "eventTitle") return Text(k, v, e.EventTitle);
      if (k == "decision") return Text(k, v, e.Decision);
      if (k == "eventType") return Text(k, v, e.EventType);
      if (k == "severity") return Text(k, v, e.Severity);
      if (k == "metrics") {
        return List(k, v, e.Metrics, [&](const YAML::Node& x, model::Metric& m) { return Metric(x, m); });
      }
      if (k == "attackTypes") {
        return List(k, v, e.AttackTypes, [&](const YAML::Node& x, std::string& s) { return Text(k, x, s); });
      }
      return true;
    });
  }
};

// Reads the events of the first document (the one YAML::Load takes) and
// stops at the first alias. The tree that YAML::Load builds shares an
// aliased node, but every walk over it visits each reference anew, so
// aliases of aliases would multiply the records without bound.
class AliasGuard : public YAML::EventHandler {
 public:
  struct Found {
    YAML::Mark mark;
  };

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { throw Found{mark}; }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The error for an answer with an alias, or none. Other complaints of the
// YAML library are left to YAML::Load, which words them as it always has.
std::optional<errors::Error> RefuseAliases(const std::string& text) {
  try {
    std::stringstream in(text);
    YAML::Parser parser(in);
    AliasGuard guard;
    parser.HandleNextDocument(guard);
  } catch (const AliasGuard::Found& f) {
    return errors::Errorf("line {}, column {}: the answer holds a YAML alias, which answers may not use",
                          f.mark.line + 1, f.mark.column + 1);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Parses the document and runs the walker over its root, turning every
// complaint of the YAML library into an error value.
template <typename T, typename Walk>
errors::Result<T> Decode(std::string_view yaml, Walk&& walk) {
  try {
    const std::string text(yaml);
    if (auto refused = RefuseAliases(text)) return errors::Fail(*refused);
    const YAML::Node root = YAML::Load(text);
    Decoder d;
    T out{};
    if (!walk(d, root, out)) return errors::Fail(*d.failure);
    return out;
  } catch (const YAML::Exception& e) {
    // The library's complaint may quote the answer.
    return errors::Fail(errors::New(text::Visible(e.what())));
  } catch (const std::exception& e) {
    return errors::Fail(errors::New(text::Visible(e.what())));
  }
}

}  // namespace

errors::Result<Statistics> YamlStatistics(std::string_view yaml) {
  return Decode<Statistics>(yaml, [](Decoder& d, const YAML::Node& root, Statistics& s) {
    return d.Statistics(root, s);
  });
}

errors::Result<TuningEventsResponse> YamlTuningEvents(std::string_view yaml) {
  return Decode<TuningEventsResponse>(yaml, [](Decoder& d, const YAML::Node& root, TuningEventsResponse& r) {
    return d.Fields("answer", root, [&](const std::string& k, const YAML::Node& v) {
      if (k != "tuningEvents") return true;
      return d.List(k, v, r.TuningEvents, [&](const YAML::Node& x, TuneEvent& e) { return d.Event(x, e); });
    });
  });
}

}  // namespace model::decoding
