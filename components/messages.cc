// The component layer's message table.
#include <string>
#include <unordered_map>

#include "components/component_errors.h"

namespace kelvane {
namespace {

// Texts are looked up by message number, running from 57344 to 57406 with 57394 left out. Many
// hold %s or %d places that are filled in order from the caller's argument list, so the number and
// order of the places in a text must match its callers. Text 57365, for example, has five:
// CheckField in tz_odbf.cc passes the method, the field, the expected type, the field again and
// the actual type. Swapping two places would still compile but would print the wrong words.
const std::unordered_map<int, std::string>& Table() {
  // Built on the first call and kept until the program ends, so a lookup works even while other
  // static objects are still being set up. Each number may stand here once: of two entries with
  // the same key the map keeps only one, without any error.
  static const std::unordered_map<int, std::string> table = {
      {57344, "Cannot perform this operation on an open dataset"},
      {57345, "Field '%s' cannot be a calculated field"},
      {57346, "Field '%s' is not of the expected type"},
      {57347, "Field '%s' not found"},
      {57348, "Field name missing"},
      {57349, "Duplicate field name '%s'"},
      {57350, "Invalid field name '%s'"},
      {57351, "Invalid field type '%s' for '%s'"},
      {57352, "Field index out of range"},
      {57353, "Dataset not in edit or insert mode"},
      {57354, "Cannot perform this operation on a closed dataset"},
      {57355, "Cannot modify a read-only dataset"},
      {57356, "Field '%s' must have a value"},
      {57357, "Cannot perform this operation on an empty dataset"},
      {57358, "Wrong database name (must be alphanumeric):\r\n'%s' [SetDbfName]"},
      {57359, "Not enough memory to open a virtual file"},
      {57360, "'%s'\r\nis not a valid file name, or cannot write to disk"},
      {57361, "'%s'\r\nis not a valid key expression"},
      {57362, "Cannot add more than %d indexes to the list."},
      {57363, "Database is not open"},
      {57364, "Field '%s' not in '%s'"},
      {57365, "'%s()' expects field '%s' to be of type:\r\n'%s'.'%s' actually is: '%s'"},
      {57366, "User buffer size doesn't match internal DBF buffer size"},
      {57367, "Push/Pop stack is empty"},
      {57368, "Not enough memory to Push a record"},
      {57369, "Too many columns in grid"},
      {57370,
       "Data for '%s' is invalid, there may be problems at runtime.\r\nPlease check if the data "
       "matches the mask you have specified."},
      {57371, "Could not create '%s'"},
      {57372, "This field cannot be left empty!"},
      {57373,
       "The first 10 characters of Name property\r\nmust be unique, since this part\r\nof the "
       "name is used as an ALIAS."},
      {57374, "DbfFieldList is Nil trying to create a database"},
      {57375, "FieldList.Count is <= 0 trying to create a database"},
      {57376, "Cannot open:\r\n'%s'\r\nError no: '%s'\r\n'%s'"},
      {57377, "DBF file name or alias may contain alphanumeric characters and underscores only"},
      {57378, "Could not open the database and get field info:\r\n'%s'"},
      {57379, "Index file name must be unique"},
      {57380, "'%s'\r\nis not a valid filename, or you cannot write into the specified directory"},
      {57381, "'%s' is not a valid index file"},
      {57382, "Could not open index and get key expression for:\r\n'%s'\r\n Error '%s' '%s'"},
      {57383, "Key expression for:\r\n'%s'\r\nis not valid"},
      {57384, "Specify DataSource before using DataField"},
      {57385, "DataSource not specified"},
      {57386, "Wrong field type, should be 'C','L','N','F' or 'D'"},
      {57387, "Unknown field, please click on down\r\narrow button to pick up from the list"},
      {57388,
       "Attemt to open the database:\r\n'%s'('%s') failed.\r\nChanges in index key expressions "
       "will not be\r\nvalidated, and error checking will happen only at run time"},
      {57389, "Invalid Date '%s' specified (Field: %s)"},
      {57390, "true"},
      {57391, "false"},
      {57392, "yes"},
      {57393, "no"},
      {57395, "Restore Record ?"},
      {57396, "Delete Record ?"},
      {57397, "Go to first record"},
      {57398, "Go to prior record"},
      {57399, "Go to next record"},
      {57400, "Go to last record"},
      {57401, "Insert a record"},
      {57402, "Delete/Restore record"},
      {57403, "Edit record"},
      {57404, "Post Edit"},
      {57405, "Cancel Edit"},
      {57406, "Refresh record"},
  };
  // A reference is enough because the static table outlives its callers.
  return table;
}

}  // namespace

// Hands out a copy of the raw text with its places still unfilled. InitComponentLayer takes 57390
// to 57393 from here as the words for logical values, so those numbers must keep their meaning.
std::string LoadMessage(int number) {
  const auto& table = Table();
  auto it = table.find(number);
  // An unknown number, such as 57394, gives an empty text and no error, so a mistyped number shows
  // up only as a blank message.
  return it == table.end() ? std::string() : it->second;
}

}  // namespace kelvane
