#pragma once

#include "shelf/MorningDigest.h"

struct ChainBoard;

// The chain's part of head office's morning list, from the board as readChainBoard read
// it (each store as its delivery person): every store with why it could not be read,
// its bills late there, its bills not matching (不符, with the products) and its tags
// printed and not hung for the day.
DigestChain chainDigest(const ChainBoard &board);
