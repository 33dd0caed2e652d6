// Why a suspect copy is not repaired from a good one: the one list of
// reasons that d88diff gives a pair and d88merge a sector.
#ifndef D88_WORDS_REPAIR_WORDS_H
#define D88_WORDS_REPAIR_WORDS_H

#include <string>

#include "model/repair_rule.h"

// "the good copy has another size"; empty for Repair::kRepairs.
const char* WhyNotRepaired(Repair repair);

// Why a suspect sector that two tracks' walks reach is kept: "the same
// bytes of BASE as WHERE, whose copies hold other good data; BASE's kept".
std::string SharedSectorWords(const std::string& where);

#endif
