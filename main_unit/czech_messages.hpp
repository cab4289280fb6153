#pragma once

#include <string>

// The program's own messages, which the core and the command line give in English, as the
// window shows them: in Czech. The messages the window has always shown as they are ("Wrong
// image format", "Unable to open file …", "Unknown picture extension", "Unable to create
// file …") and any text it does not know pass unchanged; a cause from the system or a
// decoder library stays in its own words after the Czech part.
std::string czechMessage(const std::string& message);

// A sentence of the quality code for the window: without the table columns' names it cites
// for the figures ("(edge_width_px)"), which mean nothing beside a Czech sentence.
std::string withoutColumnNames(const std::string& sentence);
