/*
 * Holds the shared time stamp that KeyboardEditing compares and renews at each nudge.
 */
#include "LastNudge.h"

namespace brivon {

const state::StateProvider<QDateTime> lastNudgeProvider{
    "lastNudge", QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime)};

}  // namespace brivon
