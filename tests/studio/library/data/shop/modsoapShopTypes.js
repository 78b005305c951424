/********************************************************************************
 * Morvane SOAPClient machine generated ScriptModule
 *
 *         WSDL: http://127.0.0.1/shop.wsdl
 *  Create Date: DATE
 */

/****************************************
 * Types
 */

function Customer()
{
	this.name = "";
	this.age = 0;
	this.credit = 0.0;
	this.active = false;
	this.joined = new Date();
	this.address = null;
	this.referrer = null;
	this.orders = []; // Array of int
}

function Address()
{
	this.street = "";
	this.owner = null;
}

/****************************************
 * Event handler for invokeMethodAsync
 */
function onMethodComplete(service, method, result, data)
{
	data[0](result,null,data[1]);
}
function onMethodError(service, method, errorText, data)
{
	data[0](null,errorText,data[1]);
}
