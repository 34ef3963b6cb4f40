/*
 * Builds the JSON list of sung lines. For each line, its fixed 32-row window and the rows its
 * notes actually span are turned into seconds, next to its quoted words and notation.
 */
#include "tools/songbuilder/lines_json.h"

#include <cstdio>

namespace {

constexpr double FramesPerSecond = 44100.0;
constexpr int LineRows = 32;

// The first and the last row (exclusive) that carry a note of the line.
void SungRows(const Composition& c, const SungLine& line, int& first, int& end) {
    // first starts past the window and end at its start, so a line with no notes comes out with
    // sung_start after sung_end.
    first = line.row + LineRows;
    end = line.row;
    for (const SungNote& n : c.sung) {
        // Only notes starting inside the window count, but their ends may reach past it.
        if (n.row < line.row || n.row >= line.row + LineRows) continue;
        first = n.row < first ? n.row : first;
        end = n.row + n.length > end ? n.row + n.length : end;
    }
}

std::string Seconds(int row, double rowSeconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", row * rowSeconds);
    return text;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string LinesJson(const BuiltSong& song) {
    // Example: speed 6 at 882 frames per tick gives 6 * 882 / 44100 = 0.12 s per row.
    const double rowSeconds = song.timeline.speed * song.timeline.framesPerTick / FramesPerSecond;
    std::string json = "[\n";
    const std::vector<SungLine>& lines = song.composition.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SungLine& line = lines[i];
        int first = 0;
        int end = 0;
        SungRows(song.composition, line, first, end);
        json += " {\"label\": \"row " + std::to_string(line.row) + "\", \"start_s\": " +
                Seconds(line.row, rowSeconds) + ", \"end_s\": " + Seconds(line.row + LineRows, rowSeconds) +
                ", \"sung_start_s\": " + Seconds(first, rowSeconds) + ", \"sung_end_s\": " +
                Seconds(end, rowSeconds) + ",\n  \"words\": " + Quoted(line.words) +
                ", \"sung\": " + Quoted(line.notation) + "}" + (i + 1 < lines.size() ? ",\n" : "\n");
    }
    return json + "]\n";
}
