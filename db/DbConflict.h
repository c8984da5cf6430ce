#pragma once

class DbError;

// Conflicts between transactions of several workstations, shared by every operation
// that retries its transaction (the bill counter, the promotion item store).

// A lock conflict, an update conflict or a deadlock: another transaction held or had
// just changed a row this one needed. The same work, run again in a new transaction
// once the other has ended, can succeed.
// A lock time-out (the engine waited as long as the connection allows) is not one: it
// says that another workstation keeps holding the row, and is not tried again.
bool isLockConflict(const DbError &e);
// The engine waited for a row lock as long as the transaction allows, and gave up.
bool isLockTimeout(const DbError &e);

// Waits a random time before attempt + 1 of a transaction that met a conflict, up to
// about a millisecond times the attempt number (at most 20 ms), so that the
// workstations that collided do not collide again at once.
void conflictBackOff(int attempt);
