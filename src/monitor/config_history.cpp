/*
 * Reads the history section's file name and retention, each keeping its present value when the key
 * is absent or its value is refused.
 */
#include "monitor/config_sections.h"

namespace tlx::monitor::configfile {

void readHistory(ConfigReader& reader, const YAML::Node& node, HistoryConfig& history) {
    using std::chrono::hours;
    Fields f;
    if (!reader.fields(node, QStringLiteral("history"), {"path", "retention"}, f))
        return;
    reader.set(f, "path", history.path, [&reader](const Field& field, const QString& name) {
        return reader.path(field, name);
    });
    reader.set(f, "retention", history.retention,
               [&reader](const Field& field, const QString& name) {
                   // From one day to 3650 days, both ends allowed.
                   return reader.duration(field, name, hours(24), hours(24 * 3650));
               });
}

} // namespace tlx::monitor::configfile
