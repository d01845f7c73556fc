/*
 * Supplies the English wording and decides which locales may have it. Requests by locale are
 * judged on language alone: one entry point answers with a pointer to the shared instance or null,
 * another builds a separate instance or throws. tr() makes no locale test and returns the shared
 * instance, which is created on first use. The text methods read no state: fixed messages return a
 * literal, the others join literals with their arguments in the order the English sentence needs.
 * Arguments are inserted as given, so number formats and the choice between singular and plural
 * messages rest with the caller.
 */
#include "l10n/app_localizations.h"

#include <QLocale>

#include <stdexcept>

namespace zarizo {
namespace {

// "st", "nd", "rd" or "th" as English writes ordinals: 11, 12 and 13 (and
// 111, 112, ...) take "th".
QString englishOrdinalSuffix(int n) {
  // Drops the sign and keeps the last two digits, which are enough to choose the ending: 112 gives
  // 12, 1021 gives 21 and -3 gives 3.
  const int lastTwo = (n < 0 ? -n : n) % 100;
  // This test has to stand before the switch. Without it 12 would reach case 2 below and come out
  // as "12nd".
  if (lastTwo >= 11 && lastTwo <= 13)
    return QStringLiteral("th");
  // With the teens gone the last digit decides: 21 gives 1 and "st", 42 gives 2 and "nd", 103
  // gives 3 and "rd". 0 and 4 to 9 use the default, so 0, 10 and 20 take "th".
  switch (lastTwo % 10) {
  case 1:
    return QStringLiteral("st");
  case 2:
    return QStringLiteral("nd");
  case 3:
    return QStringLiteral("rd");
  default:
    return QStringLiteral("th");
  }
}

} // namespace

// Compares the language and ignores the territory: en_US and en_GB both pass, de_DE does not. Qt's
// C locale reports a language value of its own, so it is refused as well. Both lookups below rest
// on this test, so supporting another language means changing it together with them.
bool isSupportedLocale(const QLocale &locale) {
  return locale.language() == QLocale::English;
}

// Gives the caller an object of its own, separate from the one tr() shares. A refused locale ends
// in an exception, so a pointer that is returned is not null.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale) {
  if (isSupportedLocale(locale))
    return std::make_unique<AppLocalizationsEn>();
  // QLocale::name() gives a form such as "de_DE", and it is converted because
  // std::invalid_argument takes no QString. The words "English only" are fixed text and need
  // changing when isSupportedLocale() accepts more.
  throw std::invalid_argument("AppLocalizations: unsupported locale \"" + locale.name().toStdString() +
                              "\"; the application ships English only");
}

// Answers a refused locale with null where lookupAppLocalizations() throws, so callers have to
// test the result. The pointer leads to the static object inside tr(): it must not be deleted.
const AppLocalizations *AppLocalizations::of(const QLocale &locale) {
  // The name tr is searched in the class first. A message method called tr would hide the
  // namespace function and break this line.
  return isSupportedLocale(locale) ? &tr() : nullptr;
}

// The instance is built on the first call and then reused, and the language guarantees that
// concurrent first calls build it once. The reference stays good until static objects are
// destroyed at exit, so destructors running that late should not ask for texts.
const AppLocalizations &tr() {
  // A const object without an initializer compiles here because neither class has data members.
  // Adding a member with no default value would turn this line into an error.
  static const AppLocalizationsEn english;
  return english;
}

// QString::number() writes plain digits without group separators, so 1200 gives "1200 mails moved
// to trash". The noun is fixed in the plural.
QString AppLocalizationsEn::mail_toast_trashs(int count) const {
  return QString::number(count) + QStringLiteral(" mails moved to trash");
}
// The space before the name belongs to the literal, so an empty name leaves "Reply to " with its
// trailing space.
QString AppLocalizationsEn::mail_reply_to(const QString &name) const {
  return QStringLiteral("Reply to ") + name;
}
// Zero gets no wording of its own and gives "0 Selected"; whether to show the text for an empty
// selection is up to the caller.
QString AppLocalizationsEn::n_selected(int count) const {
  return QString::number(count) + QStringLiteral(" Selected");
}
// Prints the index without an offset: 1 gives "Signature 1", so a caller counting from zero has to
// add one first.
QString AppLocalizationsEn::mail_pref_signature_number(int index) const {
  return QStringLiteral("Signature ") + QString::number(index);
}
QString AppLocalizationsEn::calendar_recurrence_count_times(int count) const {
  return QString::number(count) + QStringLiteral(" times");
}
// The digits keep their sign while the ending comes from the absolute value: 22 gives "22nd", 111
// gives "111th" and -1 gives "-1st".
QString AppLocalizationsEn::number(int n) const {
  return QString::number(n) + englishOrdinalSuffix(n);
}
// Takes the number as finished text, so "7" gives "Next 7 days" and any formatting done by the
// caller is kept.
QString AppLocalizationsEn::tooltip_next_n_day(const QString &n) const {
  return QStringLiteral("Next ") + n + QStringLiteral(" days");
}
QString AppLocalizationsEn::tooltip_prev_n_day(const QString &n) const {
  return QStringLiteral("Previous ") + n + QStringLiteral(" days");
}
// Worded for the plural, as in "15 minutes"; one_minute() holds the complete text for a single
// minute.
QString AppLocalizationsEn::reminder_minutes(int count) const {
  return QString::number(count) + QStringLiteral(" minutes");
}
// The plural partner of one_hour(): 2 gives "2 hours".
QString AppLocalizationsEn::reminder_hours(int count) const {
  return QString::number(count) + QStringLiteral(" hours");
}
// The time arrives already formatted, so the 12 or 24 hour style is the caller's choice: 1 and
// "9:00" give "1 day before at 9:00".
QString AppLocalizationsEn::day_before_at(int count, const QString &time) const {
  return QString::number(count) + QStringLiteral(" day before at ") + time;
}
QString AppLocalizationsEn::week_before_at(int count, const QString &time) const {
  return QString::number(count) + QStringLiteral(" week before at ") + time;
}
QString AppLocalizationsEn::on_day_of_event_at(const QString &time) const {
  return QStringLiteral("On day of event at ") + time;
}
// The text names the provider first although the email is the first parameter. Both are QStrings,
// so the compiler accepts swapped arguments and the address would then appear in the provider's
// place.
QString AppLocalizationsEn::oauth_disconnected_description(const QString &email,
                                                           const QString &provider) const {
  return QStringLiteral("Lost access to ") + provider + QStringLiteral(" account (") + email +
         QStringLiteral("). Reconnect to continue syncing.");
}
QString AppLocalizationsEn::oauth_disconnected_title(const QString &provider) const {
  return provider + QStringLiteral(" account disconnected");
}
// Begins in lower case, so it reads as a note or as part of a longer line: "May 3" gives "loaded
// until May 3".
QString AppLocalizationsEn::message_loaded_until(const QString &date) const {
  return QStringLiteral("loaded until ") + date;
}
// "min" serves singular and plural alike: "1" gives "1 min" and "30" gives "30 min".
QString AppLocalizationsEn::ai_suggestion_duration(const QString &minutes) const {
  return minutes + QStringLiteral(" min");
}
QString AppLocalizationsEn::open_in(const QString &application) const {
  return QStringLiteral("Open in ") + application;
}
// The parentheses are part of the message, and the key is inserted as a label: "Esc" gives "(Press
// Esc to focus the last message)".
QString AppLocalizationsEn::chat_focus_last_message(const QString &key) const {
  return QStringLiteral("(Press ") + key + QStringLiteral(" to focus the last message)");
}
// The dollar sign is in the literal, so the amount is passed without a currency sign: "25" gives
// "Saved $25".
QString AppLocalizationsEn::time_saved_button_title(const QString &amount) const {
  return QStringLiteral("Saved $") + amount;
}
// Hours come as text, which lets the caller keep a fraction: "12.5" gives "12.5 hours".
QString AppLocalizationsEn::time_saved_projection_hours(const QString &hours) const {
  return hours + QStringLiteral(" hours");
}
QString AppLocalizationsEn::time_saved_projection_app_switches(const QString &count) const {
  return count + QStringLiteral(" app switches");
}
QString AppLocalizationsEn::time_saved_projection_days(int days) const {
  return QString::number(days) + QStringLiteral(" days");
}
// Each emoji lies outside the 16-bit range and takes two QChar units, which matters to code that
// cuts or measures the text by length. The dollar sign is again supplied here.
QString AppLocalizationsEn::time_saved_zarizo_helped_you_save_total(const QString &amount) const {
  return QStringLiteral("Congrats \U0001F389\U0001F389 $") + amount + QStringLiteral(" saved so far.");
}
QString AppLocalizationsEn::time_saved_share_tutorial_description(const QString &application) const {
  return QStringLiteral("Click Continue to open ") + application + QStringLiteral(", then paste the image");
}
// For periods that take no article, such as "March"; time_saved_in_the() is the form for those
// that do, such as "last week".
QString AppLocalizationsEn::time_saved_in(const QString &period) const {
  return QStringLiteral("in ") + period;
}
QString AppLocalizationsEn::time_saved_in_the(const QString &period) const {
  return QStringLiteral("in the ") + period;
}
// Both figures are QStrings and only their order tells them apart: "12" and "300" end in "12 hours
// and $300".
QString AppLocalizationsEn::time_saved_zarizo_helped_you_save(const QString &hours,
                                                              const QString &dollars) const {
  return QStringLiteral("Zarizo helped you save ") + hours + QStringLiteral(" hours and $") + dollars;
}
QString AppLocalizationsEn::time_saved_total_share_text(const QString &days, const QString &hours,
                                                        const QString &dollars) const {
  return QStringLiteral("\U0001F64C Only ") + days +
         QStringLiteral(" days with Zarizo and I\u2019ve already saved ") + hours +
         QStringLiteral(" hours and $") + dollars + QStringLiteral("! Give it a try!");
}
QString AppLocalizationsEn::new_messages(int count) const {
  return QString::number(count) + QStringLiteral(" Messages");
}

QString AppLocalizationsEn::add() const {
  return QStringLiteral("Add");
}
QString AppLocalizationsEn::yes() const {
  return QStringLiteral("Yes");
}
QString AppLocalizationsEn::no() const {
  return QStringLiteral("No");
}
QString AppLocalizationsEn::cancel() const {
  return QStringLiteral("Cancel");
}
QString AppLocalizationsEn::confirm() const {
  return QStringLiteral("Confirm");
}
QString AppLocalizationsEn::to() const {
  return QStringLiteral("to");
}
QString AppLocalizationsEn::all_day() const {
  return QStringLiteral("All day");
}
QString AppLocalizationsEn::ok() const {
  return QStringLiteral("OK");
}

QString AppLocalizationsEn::event_title() const {
  return QStringLiteral("Event title");
}
QString AppLocalizationsEn::description() const {
  return QStringLiteral("Description");
}
QString AppLocalizationsEn::location() const {
  return QStringLiteral("Location");
}
QString AppLocalizationsEn::guests() const {
  return QStringLiteral("Guests");
}
QString AppLocalizationsEn::add_guest() const {
  return QStringLiteral("Add guest");
}
QString AppLocalizationsEn::awaiting() const {
  return QStringLiteral("Awaiting");
}
QString AppLocalizationsEn::going_question() const {
  return QStringLiteral("Going?");
}
QString AppLocalizationsEn::add_conference() const {
  return QStringLiteral("Add conference link");
}
QString AppLocalizationsEn::add_reminder() const {
  return QStringLiteral("Add reminder");
}
QString AppLocalizationsEn::calendar_event_edit_repeat() const {
  return QStringLiteral("Repeat");
}
QString AppLocalizationsEn::none() const {
  return QStringLiteral("None");
}
QString AppLocalizationsEn::custom() const {
  return QStringLiteral("Custom...");
}
QString AppLocalizationsEn::at_the_start_of_event() const {
  return QStringLiteral("At the start of event");
}
// The number is part of this text, so it is shown alone and not joined with a count.
QString AppLocalizationsEn::one_hour() const {
  return QStringLiteral("1 hour");
}
QString AppLocalizationsEn::one_minute() const {
  return QStringLiteral("1 minute");
}
QString AppLocalizationsEn::before() const {
  return QStringLiteral("before");
}
QString AppLocalizationsEn::midnight() const {
  return QStringLiteral("midnight");
}
QString AppLocalizationsEn::maybe() const {
  return QStringLiteral("Maybe");
}

QString AppLocalizationsEn::task_action_duplicate() const {
  return QStringLiteral("Duplicate");
}
QString AppLocalizationsEn::task_action_copy_link() const {
  return QStringLiteral("Copy link");
}
QString AppLocalizationsEn::task_action_delete_link() const {
  return QStringLiteral("Delete link");
}
QString AppLocalizationsEn::inbox_task_title() const {
  return QStringLiteral("Task title");
}

QString AppLocalizationsEn::chat_formatted_message_user_joines() const {
  return QStringLiteral("joined");
}
QString AppLocalizationsEn::chat_formatted_message_user_left() const {
  return QStringLiteral("left");
}
QString AppLocalizationsEn::chat_view_conversation() const {
  return QStringLiteral("View Conversation");
}
QString AppLocalizationsEn::chat_view_message() const {
  return QStringLiteral("View Message");
}
QString AppLocalizationsEn::chat_formatted_message_user_archived() const {
  return QStringLiteral("archived");
}
QString AppLocalizationsEn::chat_formatted_message_user_unarchived() const {
  return QStringLiteral("unarchived");
}
QString AppLocalizationsEn::chat_formatted_message_user_archived_description() const {
  return QStringLiteral("The contents will still be browsable and available in search.");
}

QString AppLocalizationsEn::calendar_pref_week_title() const {
  return QStringLiteral("Week view start day");
}
QString AppLocalizationsEn::calendar_pref_default() const {
  return QStringLiteral("Default calendar");
}
QString AppLocalizationsEn::calendar_pref_last_used() const {
  return QStringLiteral("Last calendar used");
}
QString AppLocalizationsEn::calendar_pref_duration() const {
  return QStringLiteral("Default event duration");
}
QString AppLocalizationsEn::calendar_pref_include_conference_link() const {
  return QStringLiteral("Include Conference link by default");
}
QString AppLocalizationsEn::calendar_pref_event_reminder() const {
  return QStringLiteral("Default event reminders");
}
// Ends in a space because the sentence is unfinished: calendar_pref_event_reminder_link() supplies
// its last words. The escapes are curly quotes and a right arrow.
QString AppLocalizationsEn::calendar_pref_event_reminder_body() const {
  return QStringLiteral("To update your preferences, access \u201CSettings for my calendars\u201D \u2192 "
                        "\u201CEvent notifications\u201D as you would in ");
}
QString AppLocalizationsEn::calendar_pref_event_reminder_link() const {
  return QStringLiteral("Google Calendar");
}

QString AppLocalizationsEn::home_pref_title() const {
  return QStringLiteral("Home");
}
QString AppLocalizationsEn::home_pref_task_preference() const {
  return QStringLiteral("Task Preference");
}
QString AppLocalizationsEn::home_pref_home_calendar() const {
  return QStringLiteral("Home Calendar");
}
QString AppLocalizationsEn::home_pref_default_task_duration() const {
  return QStringLiteral("Default task duration");
}
QString AppLocalizationsEn::home_pref_default_task_color() const {
  return QStringLiteral("Default task color");
}
QString AppLocalizationsEn::home_pref_default_task_reminder() const {
  return QStringLiteral("Default task reminder");
}
QString AppLocalizationsEn::home_pref_default_all_day_task_reminder() const {
  return QStringLiteral("Default all-day task reminder");
}
QString AppLocalizationsEn::home_pref_completed_tasks() const {
  return QStringLiteral("Completed tasks");
}
QString AppLocalizationsEn::home_pref_task_completion_sound() const {
  return QStringLiteral("Task completion sound");
}
QString AppLocalizationsEn::home_pref_drag_action() const {
  return QStringLiteral("Drag action");
}
QString AppLocalizationsEn::home_pref_double_click_action() const {
  return QStringLiteral("Double click action");
}

QString AppLocalizationsEn::duration_minutes() const {
  return QStringLiteral("Minutes");
}
QString AppLocalizationsEn::duration_hour() const {
  return QStringLiteral("Hour");
}
QString AppLocalizationsEn::duration_hours() const {
  return QStringLiteral("Hours");
}

QString AppLocalizationsEn::task_color_red() const {
  return QStringLiteral("Red");
}
QString AppLocalizationsEn::task_color_deep_orange() const {
  return QStringLiteral("Deep Orange");
}
QString AppLocalizationsEn::task_color_orange() const {
  return QStringLiteral("Orange");
}
QString AppLocalizationsEn::task_color_yellow() const {
  return QStringLiteral("Yellow");
}
QString AppLocalizationsEn::task_color_light_green() const {
  return QStringLiteral("Light Green");
}
QString AppLocalizationsEn::task_color_green() const {
  return QStringLiteral("Green");
}
QString AppLocalizationsEn::task_color_teal() const {
  return QStringLiteral("Teal");
}
QString AppLocalizationsEn::task_color_light_blue() const {
  return QStringLiteral("Light Blue");
}
QString AppLocalizationsEn::task_color_indigo() const {
  return QStringLiteral("Indigo");
}
QString AppLocalizationsEn::task_color_deep_purple() const {
  return QStringLiteral("Deep Purple");
}
QString AppLocalizationsEn::task_color_purple() const {
  return QStringLiteral("Purple");
}
QString AppLocalizationsEn::task_color_brown() const {
  return QStringLiteral("Brown");
}

QString AppLocalizationsEn::confirm_popup_title() const {
  return QStringLiteral("Are you sure?");
}
QString AppLocalizationsEn::confirm_popup_delete_event_message() const {
  return QStringLiteral("This will delete the event and cannot be undone.");
}
QString AppLocalizationsEn::confirm_popup_delete() const {
  return QStringLiteral("Delete");
}
QString AppLocalizationsEn::toast_undo() const {
  return QStringLiteral("Undo");
}
QString AppLocalizationsEn::slack_rate_limit_title() const {
  return QStringLiteral("Slack API limit reached. Try again later");
}
QString AppLocalizationsEn::slack_permission_denied() const {
  return QStringLiteral("You don't have permissions to do this action");
}

QString AppLocalizationsEn::mail_forward() const {
  return QStringLiteral("Forward");
}

QString AppLocalizationsEn::login_continue_google() const {
  return QStringLiteral("Continue with Google");
}
QString AppLocalizationsEn::login_continue_apple() const {
  return QStringLiteral("Continue with Apple");
}
QString AppLocalizationsEn::login_continue_email() const {
  return QStringLiteral("Continue with email");
}
QString AppLocalizationsEn::login_subtitle_first() const {
  return QStringLiteral("Manage all your emails, tasks, calendars, and chats in one place.");
}
QString AppLocalizationsEn::login_subtitle_second() const {
  return QStringLiteral("Simplify your workflow and save time.");
}
// The consent line is cut into five pieces so that parts of it can be styled or linked separately.
// Joined in the order prefix, terms of service, and, privacy policy, suffix they form one
// sentence.
QString AppLocalizationsEn::login_terms_prefix() const {
  return QStringLiteral("By registering, you agree to the ");
}
QString AppLocalizationsEn::login_terms_of_service() const {
  return QStringLiteral("terms of service");
}
// The leading space separates this from the terms of service piece, which has none at its end. The
// next two pieces also bring their own leading space, so joining must not add any.
QString AppLocalizationsEn::login_terms_and() const {
  return QStringLiteral(" and");
}
QString AppLocalizationsEn::login_privacy_policy() const {
  return QStringLiteral(" privacy policy");
}
QString AppLocalizationsEn::login_terms_suffix() const {
  return QStringLiteral(" of Zarizo.");
}
QString AppLocalizationsEn::login_email_hint_signup() const {
  return QStringLiteral("Email");
}
QString AppLocalizationsEn::login_email_hint() const {
  return QStringLiteral("Enter your email");
}
QString AppLocalizationsEn::login_password_hint_signup() const {
  return QStringLiteral("Password");
}
QString AppLocalizationsEn::login_password_hint() const {
  return QStringLiteral("Enter your password");
}
QString AppLocalizationsEn::login_username_hint() const {
  return QStringLiteral("Username");
}
QString AppLocalizationsEn::login_sign_up() const {
  return QStringLiteral("Sign Up");
}
QString AppLocalizationsEn::login_send_reset_email() const {
  return QStringLiteral("Send password reset email");
}
QString AppLocalizationsEn::login_log_in() const {
  return QStringLiteral("Log in");
}
// The conditional wording fits whether or not the address has an account, so the message does not
// tell which is the case.
QString AppLocalizationsEn::login_reset_requested() const {
  return QStringLiteral("If an account exists for this address, a password reset email has been sent.");
}
QString AppLocalizationsEn::login_reset_failed() const {
  return QStringLiteral("The password reset email could not be sent. Please try again.");
}
// Does not say which of the two entries was wrong.
QString AppLocalizationsEn::login_invalid_credentials() const {
  return QStringLiteral("Invalid username or password. Please try again.");
}
QString AppLocalizationsEn::login_have_account() const {
  return QStringLiteral("Already have an account? Sign in.");
}
// The apostrophe stands in the source as a raw character, so the bytes have to reach fromUtf8() as
// UTF-8. Saving the source in another encoding would garble this text.
QString AppLocalizationsEn::login_no_account() const {
  return QString::fromUtf8("Don’t have an account? Sign up.");
}
QString AppLocalizationsEn::login_return_to_options() const {
  return QStringLiteral("Return to login options");
}
QString AppLocalizationsEn::login_forgot_password() const {
  return QStringLiteral("Forgot your password?");
}
QString AppLocalizationsEn::login_back_to_sign_in() const {
  return QStringLiteral("Back to Sign in");
}
QString AppLocalizationsEn::login_error_email() const {
  return QStringLiteral("Please enter a valid email address.");
}
// The 6 is plain text and not read from a check, so a new minimum length has to be written here as
// well.
QString AppLocalizationsEn::login_error_password() const {
  return QStringLiteral("Please enter a password that is at least 6 characters long.");
}
QString AppLocalizationsEn::login_error_username() const {
  return QStringLiteral("Please enter a username.");
}
QString AppLocalizationsEn::login_error_email_exists() const {
  return QStringLiteral("This email address is already in use. Please log in.");
}
// The two literals become one string at compile time; the space at the end of the first keeps
// "the" and "confirmation" apart.
QString AppLocalizationsEn::login_error_email_not_confirmed() const {
  return QStringLiteral("This email address is pending confirmation. Please check your inbox or resend the "
                        "confirmation email.");
}
QString AppLocalizationsEn::login_error_rate_limit() const {
  return QStringLiteral("Too many requests. Please wait a moment and try again.");
}
QString AppLocalizationsEn::login_error_unknown() const {
  return QStringLiteral("An unexpected error occurred. Please try again.");
}
QString AppLocalizationsEn::login_error_network() const {
  return QStringLiteral("The server could not be reached. Please check your connection and try again.");
}
QString AppLocalizationsEn::login_use_production_db() const {
  return QStringLiteral("Use Production DB");
}
QString AppLocalizationsEn::login_use_beta_db() const {
  return QStringLiteral("Use Beta DB");
}
// Tells the user that the accounts are kept and that another try will follow, so it suits only a
// state in which both hold.
QString AppLocalizationsEn::keyring_unavailable_toast() const {
  return QStringLiteral(
      "The system keyring is not answering, so your connected accounts can't be opened right "
      "now. They are kept safe and Zarizo will try again.");
}
QString AppLocalizationsEn::login_waiting_confirmation() const {
  return QStringLiteral("Waiting for confirmation email");
}
QString AppLocalizationsEn::login_waiting_browser() const {
  return QStringLiteral("Continue in your browser to finish signing in.");
}
QString AppLocalizationsEn::login_browser_failed() const {
  return QStringLiteral("Signing in through the browser did not complete. Please try again.");
}
QString AppLocalizationsEn::login_sign_in() const {
  return QStringLiteral("Sign in");
}

} // namespace zarizo
