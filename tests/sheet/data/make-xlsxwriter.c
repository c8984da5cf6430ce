/* Makes libxlsxwriter.xlsx with Debian's libxlsxwriter in its default mode, which writes
 * shared strings: rich text, formulas with their cached values, a custom date format.
 *   cc make-xlsxwriter.c -o /tmp/make-xlsxwriter -lxlsxwriter && /tmp/make-xlsxwriter
 * (in this folder). */
#include <xlsxwriter.h>

int main(void)
{
    lxw_workbook *book = workbook_new("libxlsxwriter.xlsx");
    lxw_worksheet *sheet = workbook_add_worksheet(book, "促銷");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00;[Red]-#,##0.00");

    worksheet_write_string(sheet, 0, 0, "品號", bold);
    worksheet_write_string(sheet, 0, 1, "說明", NULL);
    worksheet_write_string(sheet, 0, 3, "金額", NULL);
    worksheet_write_string(sheet, 1, 0, "00123", NULL);
    lxw_rich_string_tuple a = { .format = bold, .string = "買二" };
    lxw_rich_string_tuple b = { .format = NULL, .string = "送一" };
    lxw_rich_string_tuple *runs[] = { &a, &b, NULL };
    worksheet_write_rich_string(sheet, 1, 1, runs, NULL);
    worksheet_write_number(sheet, 1, 2, 46385, date);
    worksheet_write_number(sheet, 1, 3, -1234.5, money);
    worksheet_write_formula_num(sheet, 2, 3, "=D2*2", NULL, -2469);
    worksheet_write_formula_str(sheet, 2, 1, "=A2&\"!\"", NULL, "00123!");
    worksheet_write_boolean(sheet, 3, 0, 1, NULL);
    worksheet_write_string(sheet, 3, 2, "00123", NULL); /* shared with A2 */
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
