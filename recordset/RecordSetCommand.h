#pragma once

class RecordSet;
class SqlStatement;

// Gives a record set the statement its provider runs on the next open: the text as its
// command text and the values as the provider's parameters (kept until the next
// statement sets its own).
void setCommand(RecordSet &records, const SqlStatement &statement);
