/*
 * Turns each analytics report into two records: an entry in the in-memory event journal and one
 * JSON line appended to a file in the data folder. Both reporting methods fill the journal first
 * and then pass the finished line to appendLine, which opens, switches and flushes the file. The
 * journal therefore still gets its entry when no file can be written.
 */
#include "services/analytics_sink.h"

#include "core/event_journal.h"
#include "engine/engine.h"
#include "engine/json_record.h"
#include "engine/log.h"

namespace ma {

AnalyticsSink& AnalyticsSink::shared() {
    static AnalyticsSink sink;
    return sink;
}

std::string AnalyticsSink::filePath() {
    if (!Engine::exists() || Engine::current().dataDir().empty()) return "";
    return Engine::current().dataDir() + "/analytics.jsonl";
}

void AnalyticsSink::logEvent(const std::string& name, const std::vector<Parameter>& parameters) {
    AnalyticsEventRecord record{name, {}};
    OrderedJson params = OrderedJson::array();
    for (const auto& p : parameters) {
        record.params.emplace_back(p.name, p.valueText());
        // Text becomes a JSON string and a number a JSON integer, so "5" and 5 stay distinct in
        // the file.
        if (auto* text = std::get_if<std::string>(&p.value))
            params.push_back(OrderedJson::array({p.name, *text}));
        else
            params.push_back(OrderedJson::array({p.name, std::get<int64_t>(p.value)}));
    }
    EventJournal::instance().analytics.push_back(std::move(record));
    OrderedJson line{{"event", name}, {"params", std::move(params)}};
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw, and the indent of
    // -1 keeps the record on one line.
    appendLine(line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

void AnalyticsSink::setUserProperty(const std::string& name, const std::string& value) {
    EventJournal::instance().properties[name] = value;
    OrderedJson line{{"property", name}, {"value", value}};
    appendLine(line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

void AnalyticsSink::appendLine(const std::string& line) {
    std::string path = filePath();
    if (path != openPath_) {
        // The data folder changes between engines (tests); follow it.
        if (file_.is_open()) file_.close();
        // Remembered even if the open below fails, so the error is logged once per path and not
        // for each event.
        openPath_ = path;
        if (!path.empty()) {
            file_.open(path, std::ios::app);
            if (!file_.is_open())
                log::error("Could not open the analytics file " + path +
                           "; analytics are kept in memory only.");
        }
    }
    if (!file_.is_open()) return;
    file_ << line << '\n';
    file_.flush();
}

}  // namespace ma
