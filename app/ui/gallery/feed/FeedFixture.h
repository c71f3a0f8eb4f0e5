#pragma once

#include "core/model/FeedItem.h"

#include <vector>

// A whole run as the feed shows it, sixty items of every kind, stamped from 10:42:00
// UTC on, one second apart: the feed gallery's content and the views' test fixture.
std::vector<varnel::FeedItem> fixtureFeed();
