/*
 * Turns each process's options into a list of named fields and stops every process, with one
 * message, when a list differs from rank 0's. agreeOnArguments drives it: it first settles whether
 * a process stopped while parsing, and only when none did does it build the fields, broadcast rank
 * 0's as length-prefixed text and decode them for the comparison. Each process compares for
 * itself, then the outcomes are agreed on, so all return alike. The calls on the communicator are
 * collective: every process has to reach the same ones in the same order.
 */
#include "distributed/option_agreement.h"

#include <ostream>
#include <stdexcept>

namespace apriori::distributed {
namespace {

// Writes equal supports as equal text, however they were typed. With whole 250 and scale 100 the
// integer part is 2 and the remainder gives "50", cut to "5": "2.5%". With whole 20 and scale 10
// the fraction is cut away entirely: "2%", the same as whole 2 with scale 1.
std::string canonicalSupport(const mining::SupportRequest& support) {
  if (support.tooLarge) return "above any count";
  if (!support.percent) return std::to_string(support.whole);
  // whole / scale percent, with the decimals the scale holds.
  std::string text = std::to_string(support.whole / support.scale);
  // Adding the scale keeps the fraction's leading zeros, and substr drops the extra 1: whole 205
  // with scale 100 gives 5 + 100 = "105", so "05" and in the end "2.05%". This needs a scale that
  // is a power of ten; scale 1 leaves an empty fraction.
  std::string fraction = std::to_string(support.whole % support.scale + support.scale).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text + "%";
}

std::string quotedPath(const std::string& path) {
  return path.empty() || path == "-" ? "standard output" : "\"" + path + "\"";
}

// "N:" then N bytes, so that any byte may appear in a value.
void put(std::string& out, const std::string& value) {
  out += std::to_string(value.size()) + ":" + value;
}

// Reads one value written by put and moves `at` past it: in "3:abc2:de" from 0 the colon is at 1,
// the length is 3, "abc" is returned and `at` becomes 5. Text that is cut short or has no number
// before the colon throws, with `at` unchanged.
std::string take(const std::string& in, std::size_t& at) {
  const std::size_t colon = in.find(':', at);
  if (colon == std::string::npos) throw std::invalid_argument("option encoding: no length");
  const std::size_t length = std::stoul(in.substr(at, colon - at));
  if (colon + 1 + length > in.size()) throw std::invalid_argument("option encoding: too short");
  at = colon + 1 + length;
  return in.substr(colon + 1, length);
}

// The first line of a message, without the program's prefix.
std::string firstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  const std::string prefix = "apriori-mpi: ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

// Lists are compared position by position, so the order here must not depend on the options'
// values, except for the rule fields at the end. A field whose message text differs from its
// canonical value is written out in full; same() uses one text for both.
std::vector<OptionField> optionFields(const MpiRunOptions& o) {
  const std::string design = o.design != nullptr ? std::string(o.design->name) : "auto";
  const auto flag = [](bool on) { return std::string(on ? "given" : "not given"); };
  const auto same = [](const std::string& name, const std::string& value) {
    return OptionField{name, value, value};
  };
  const auto count = [](const std::optional<int>& n) {
    return n ? std::to_string(*n) : std::string("counted from the file");
  };
  const auto fraction = [](const mining::Threshold& t) {
    return std::to_string(t.numerator) + "/" + std::to_string(t.denominator);
  };
  // For --check the value begins with 1 when given and 0 when not, so an empty path that was given
  // ("1") still differs from none ("0"). An output of "-" is stored as the empty string, so both
  // spellings of standard output compare equal.
  std::vector<OptionField> fields = {
      {"--support", canonicalSupport(o.support), "\"" + o.support.text + "\""},
      same("--design", design),
      same("--threads", std::to_string(o.threads)),
      {"--output", o.output == "-" ? "" : o.output, quotedPath(o.output)},
      same("--verify", flag(o.verify)),
      same("--times", flag(o.times)),
      same("--count", flag(o.count)),
      {"--check", o.check ? "1" + *o.check : "0", o.check ? "\"" + *o.check + "\"" : "not given"},
      same("--format", std::string(data::formats::formatName(o.format.format))),
      same("--separator", o.format.separator == 0 ? "blanks" : std::string(1, o.format.separator)),
      same("--header", flag(o.format.header)),
      same("--transactions", count(o.stated.transactions)),
      same("--items", count(o.stated.items)),
      same("--min-size", std::to_string(o.minSize)),
      same("--max-size", o.maxSize == 0 ? "no limit" : std::to_string(o.maxSize)),
      same("--target", o.target == mining::Target::all      ? "all"
                       : o.target == mining::Target::closed ? "closed"
                                                            : "maximal"),
      same("--output-format", std::string(results::outputFormatName(o.outputFormat))),
      same("--csv-raw-names", flag(o.csvNames == results::CsvNames::raw)),
      same("--rules", flag(o.rules.has_value())),
  };
  // These fields exist only with rules. When just one process has them, --rules itself already
  // differs, and it is compared before the lists' lengths are.
  if (o.rules) {
    const mining::RuleOptions& r = *o.rules;
    fields.push_back({"--confidence", fraction(r.minConfidence), r.minConfidence.text});
    fields.push_back({"--min-lift", r.minLift ? fraction(*r.minLift) : "none",
                      r.minLift ? r.minLift->text : "not given"});
    std::string minimums;
    for (const mining::MeasureMinimum& m : r.minimums) {
      minimums += std::string(mining::measureName(m.measure)) + "=" + fraction(m.minimum) + " ";
    }
    fields.push_back(same("--min", minimums.empty() ? "not given" : minimums));
    // Each label carries its length, so the lists {"ab"} and {"a", "b"} stay apart as "2:ab" and
    // "1:a1:b".
    const auto restriction = [](const std::optional<mining::ItemRestriction>& items) {
      if (!items) return std::string("not given");
      std::string text;
      for (const std::string& label : items->labels)
        text += std::to_string(label.size()) + ":" + label;
      return text;
    };
    fields.push_back(same("--antecedent-items", restriction(r.antecedentItems)));
    fields.push_back(same("--consequent-items", restriction(r.consequentItems)));
    fields.push_back(same("--measures", r.allMeasures ? "all" : "the first six"));
    fields.push_back(same("--single-consequent", flag(r.singleConsequent)));
    fields.push_back(same("--top", r.top ? std::to_string(r.top->count) + " by " +
                                               std::string(mining::measureName(r.top->by))
                                         : "not given"));
    fields.push_back(same("--max-rules", r.maxRules ? std::to_string(*r.maxRules) : "not given"));
  }
  return fields;
}

std::string encodeFields(const std::vector<OptionField>& fields) {
  std::string out;
  for (const OptionField& field : fields) {
    put(out, field.name);
    put(out, field.value);
    put(out, field.shown);
  }
  return out;
}

// Empty text gives no fields. Damaged text throws out of take, which agreeOnArguments catches.
std::vector<OptionField> decodeFields(const std::string& text) {
  std::vector<OptionField> fields;
  for (std::size_t at = 0; at < text.size();) {
    OptionField field;
    field.name = take(text, at);
    field.value = take(text, at);
    field.shown = take(text, at);
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string describeDifference(const std::vector<OptionField>& first,
                               const std::vector<OptionField>& mine, int rank) {
  for (std::size_t i = 0; i < first.size() && i < mine.size(); ++i) {
    // `shown` is left out of the test: "2%" and "2.0%" are the same option although a message
    // would print them differently.
    if (first[i].name == mine[i].name && first[i].value == mine[i].value) continue;
    return first[i].name + " is " + first[i].shown + " on rank 0 and " + mine[i].shown +
           " on rank " + std::to_string(rank);
  }
  if (first.size() != mine.size()) return "rank " + std::to_string(rank) + " has other options";
  return {};
}

std::optional<int> agreeOnArguments(const Communicator& comm, const ParsedArguments& parsed,
                                    std::ostream& out, std::ostream& err) {
  const bool speaks = comm.rank() == 0;
  const int stopped = comm.firstRankWhere(parsed.stop.has_value());
  if (stopped < comm.size()) {
    // Only the stopped rank's values count, as it is the root of these broadcasts; the other
    // processes pass fillers because they must take part.
    const auto status = static_cast<int>(
        comm.broadcast(static_cast<std::int64_t>(parsed.stop.value_or(0)), stopped));
    const bool help = comm.broadcast(parsed.help ? 1 : 0, stopped) != 0;
    const std::string text = comm.broadcast(parsed.text, stopped);
    if (stopped == 0) {
      if (speaks) (help ? out : err) << text << std::flush;
      return status;
    }
    if (speaks) {
      err << "apriori-mpi: the processes were started with different arguments: rank " << stopped
          << (help ? " was asked for --help" : " refused its own: " + firstLine(text)) << '\n'
          << std::flush;
    }
    // A rank asked for --help may stop with status 0, but the run as a whole did not take place,
    // so 0 becomes a failure here.
    return status != 0 ? status : console::kExitFailure;
  }
  // Everyone parsed: compare with rank 0's options.
  const std::vector<OptionField> mine = optionFields(parsed.options);
  const std::string first = comm.broadcast(encodeFields(mine), 0);
  std::string difference;
  try {
    difference = describeDifference(decodeFields(first), mine, comm.rank());
  } catch (const std::exception&) {
    // The exception must not leave this process: the others go on to agreeOnError and would wait
    // there for it.
    difference = "rank " + std::to_string(comm.rank()) + " cannot read rank 0's options";
  }
  difference = comm.agreeOnError(difference);
  if (difference.empty()) return std::nullopt;
  if (speaks) {
    err << "apriori-mpi: the processes were started with different options: " << difference
        << "; start every process with the same options\n"
        << std::flush;
  }
  return console::kExitFailure;
}

}  // namespace apriori::distributed
